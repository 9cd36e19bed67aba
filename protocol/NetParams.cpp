// The readers' network settings records and the four network-parameter datagrams.
#include "protocol/NetParams.h"

#include <algorithm>

#include "core/Utf8Text.h"
#include "core/Validation.h"
#include "protocol/Codes.h"

namespace t55::protocol {
namespace {

// Characters `from` to `to` of a text, counted from 1; what the text lacks is left out.
std::string Characters(std::string_view text, std::size_t from, std::size_t to) {
    // Positions count characters, not bytes, so a multi-byte character takes one position and is
    // never split.
    const std::vector<std::string_view> characters = core::Utf8Characters(text);
    std::string part;
    for (std::size_t i = from - 1; i < to && i < characters.size(); ++i) {
        part += characters[i];
    }
    return part;
}

// The four three-digit groups of "192.168.001.218".
OctetTexts AddressGroups(std::string_view text) {
    return {Characters(text, 1, 3), Characters(text, 5, 7), Characters(text, 9, 11),
            Characters(text, 13, 15)};
}

// The six two-digit groups of "02-00-0A-37-FF-FE".
MacTexts MacGroups(std::string_view text) {
    MacTexts groups;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        // For i = 2 this takes characters 7 and 8, "0A" in the example above.
        groups[i] = Characters(text, 3 * i + 1, 3 * i + 2);
    }
    return groups;
}

unsigned DecimalColumn(std::string_view text) {
    return static_cast<unsigned>(core::ValueOfIntegerText(core::TrimBlanks(text)));
}

// Going through unsigned keeps the low eight bits of any value, negative ones included: 300 gives
// 44 and -1 gives 255.
std::uint8_t Low8(std::int32_t value) {
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) & 0xFFU);
}

class Writer {
public:
    Writer(CommandCode code, std::size_t size) : bytes_(size, 0) { bytes_[0] = ToByte(code); }

    void Address(std::size_t at, const core::Ipv4Address& address) {
        const auto& octets = address.OctetArray();
        std::copy(octets.begin(), octets.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at));
    }
    void Mac(std::size_t at, const core::MacAddress& mac) {
        std::copy(mac.begin(), mac.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at));
    }
    void TwoBytes(std::size_t at, std::uint16_t value) {
        bytes_[at] = static_cast<std::uint8_t>(value & 0xFFU);
        bytes_[at + 1] = static_cast<std::uint8_t>(value >> 8U);
    }
    // The serial's groups at characters 1-3, 5-7, 9-11 and 13-15, one byte each.
    void Serial(std::size_t at, std::string_view serial) {
        const OctetTexts groups = AddressGroups(serial);
        for (std::size_t i = 0; i < groups.size(); ++i) {
            bytes_[at + i] = Low8(core::ValueOfIntegerText(groups[i]));
        }
    }
    void Byte(std::size_t at, std::uint8_t value) { bytes_[at] = value; }
    void Guard(std::size_t at, const WriteGuard& guard) {
        std::copy(guard.begin(), guard.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at));
    }
    void Copy(std::size_t from, std::size_t to, std::size_t count) {
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(from), count,
                    bytes_.begin() + static_cast<std::ptrdiff_t>(to));
    }
    std::vector<std::uint8_t> Take() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
};

// The range and the host, as both batch messages start.
void RangeAndHost(Writer& writer, const core::TargetHostValues& batch) {
    namespace f = targetHostRange;
    writer.TwoBytes(f::kFirst, batch.first);
    writer.TwoBytes(f::kLast, batch.last);
    writer.Address(f::kHostIp, batch.host);
    writer.Copy(f::kHostIp, f::kHostIpAgain, 4);
}

}  // namespace

ReaderNetSettings FillReaderNetSettings(const core::ReaderRow& row) {
    namespace col = core::column;
    ReaderNetSettings s;
    s.machineNo = row[col::kMachineNo];
    s.readerIp = AddressGroups(row[col::kReaderIp]);
    s.subnetMask = AddressGroups(row[col::kMask]);
    s.gatewayIp = AddressGroups(row[col::kGatewayIp]);
    s.hostIp = AddressGroups(row[col::kTargetHostIp]);
    // The default of 1 equals kBeepOnSwipe: beep on, DHCP and card-leave report off, resend index
    // 0.
    unsigned params = 1;
    // An empty parameter column also decides the port: the default is used then, whatever the port
    // column shows.
    if (core::TrimBlanks(row[col::kParamBits]).empty()) {
        s.port = kDefaultReaderPortText;
    } else {
        s.port = row[col::kPort];
        params = DecimalColumn(row[col::kParamBits]);
    }
    // The reported bits sit elsewhere than the ones SettingsFlags sends (DHCP is read from 0x02
    // but sent as 0x08), so the two sets of masks must not be mixed.
    s.beepOnSwipe = (params & reportedParam::kBeepOnSwipe) != 0;
    s.dhcp = (params & reportedParam::kDhcp) != 0;
    s.cardLeaveReport = (params & reportedParam::kCardLeaveReport) != 0;
    // The mask keeps the index within 0 to 7, so a row never yields kNoResendIndex. A parameter
    // value of 29 (binary 011101) gives beep on, DHCP off, card-leave report on and resend index
    // 3.
    s.resendIndex = static_cast<int>((params >> reportedParam::kResendShift) & 7U);
    s.gatewayMac = MacGroups(row[col::kGatewayMac]);
    s.hostMac = MacGroups(row[col::kTargetHostMac]);
    if (core::TrimBlanks(row[col::kSearchFlags]).empty()) {
        s.hostMacAuto = true;
        s.gatewayMacAuto = true;
    } else {
        const unsigned flags = DecimalColumn(row[col::kSearchFlags]);
        // A flags value of 2 makes the gateway MAC automatic and leaves the host MAC locked.
        s.hostMacAuto = (flags & reportedParam::kHostMacAuto) != 0;
        s.gatewayMacAuto = (flags & reportedParam::kGatewayMacAuto) != 0;
    }
    s.factorySerial = row[col::kSerial];
    return s;
}

OldReaderNetSettings FillOldReaderNetSettings(const core::ReaderRow& row) {
    namespace col = core::column;
    OldReaderNetSettings s;
    s.machineNo = row[col::kMachineNo];
    s.readerIp = AddressGroups(row[col::kReaderIp]);
    s.subnetMask = AddressGroups(row[col::kMask]);
    s.hostIp = AddressGroups(row[col::kTargetHostIp]);
    // Here the port column itself decides about the default, not the parameter column as for
    // cross-gateway readers.
    s.port = core::TrimBlanks(row[col::kPort]).empty() ? std::string(kDefaultReaderPortText)
                                                       : row[col::kPort];
    s.factorySerial = row[col::kSerial];
    return s;
}

namespace {

// Copies a short array into a longer one from index `at`. Nothing checks the bounds, so at + M
// must not exceed N.
template <std::size_t N, std::size_t M>
void Place(std::array<std::string, N>& into, std::size_t at,
           const std::array<std::string, M>& from) {
    std::copy(from.begin(), from.end(), into.begin() + static_cast<std::ptrdiff_t>(at));
}

MacTexts AllFF() {
    return {"ff", "ff", "ff", "ff", "ff", "ff"};
}

MacTexts Trimmed(const MacTexts& mac) {
    MacTexts trimmed;
    for (std::size_t i = 0; i < mac.size(); ++i) {
        trimmed[i] = std::string(core::TrimBlanks(mac[i]));
    }
    return trimmed;
}

}  // namespace

ReaderNetSettings ConfirmedReaderNetSettings(ReaderNetSettings typed) {
    // Only the MAC texts change. The automatic flags stay set, and EncodeSetNetParams goes by them
    // rather than by these "ff" texts.
    typed.hostMac = typed.hostMacAuto ? AllFF() : Trimmed(typed.hostMac);
    typed.gatewayMac = typed.gatewayMacAuto ? AllFF() : Trimmed(typed.gatewayMac);
    return typed;
}

TargetHostBatch ConfirmedTargetHostBatch(core::TargetHostDialog dialog, TargetHostBatch typed) {
    // An old-model batch is made automatic whatever was typed, so its MAC texts always come back
    // as "ff".
    if (dialog == core::TargetHostDialog::OldModel || typed.hostMacAuto) {
        typed.hostMacAuto = true;
        typed.hostMac = AllFF();
    }
    return typed;
}

std::uint8_t SettingsFlags(const ReaderNetSettings& s) {
    // Each setting adds a different bit, so adding works like OR. Beep, DHCP and resend index 3
    // give 1 + 8 + 96 = 105, or 0x69.
    unsigned flags = 0;
    flags += s.beepOnSwipe ? settingsFlag::kBeepOnSwipe : 0U;
    flags += s.hostMacAuto ? settingsFlag::kHostMacAuto : 0U;
    flags += s.gatewayMacAuto ? settingsFlag::kGatewayMacAuto : 0U;
    flags += s.dhcp ? settingsFlag::kDhcp : 0U;
    flags += s.cardLeaveReport ? settingsFlag::kCardLeaveReport : 0U;
    // -1 times 32, modulo 256, sets bits 5 to 7: the index is sent as 7.
    flags += static_cast<unsigned>(s.resendIndex) << settingsFlag::kResendShift;
    return static_cast<std::uint8_t>(flags & 0xFFU);
}

namespace {

core::ReaderNetTexts TextsOf(const ReaderNetSettings& typed) {
    core::ReaderNetTexts texts;
    texts.machine = typed.machineNo;
    texts.port = typed.port;
    Place(texts.ip, 0, typed.readerIp);
    Place(texts.ip, 4, typed.subnetMask);
    Place(texts.ip, 8, typed.hostIp);
    Place(texts.ip, 12, typed.gatewayIp);
    texts.hostMacLocked = !typed.hostMacAuto;
    texts.hostMac = typed.hostMac;
    texts.gatewayMacLocked = !typed.gatewayMacAuto;
    texts.gatewayMac = typed.gatewayMac;
    return texts;
}

core::OldReaderNetTexts TextsOf(const OldReaderNetSettings& typed) {
    core::OldReaderNetTexts texts;
    texts.machine = typed.machineNo;
    Place(texts.ip, 0, typed.readerIp);
    Place(texts.ip, 4, typed.subnetMask);
    Place(texts.ip, 8, typed.hostIp);
    return texts;
}

core::TargetHostTexts TextsOf(const TargetHostBatch& typed) {
    core::TargetHostTexts texts;
    texts.range = !typed.allReaders;
    texts.first = typed.firstMachineNo;
    texts.last = typed.lastMachineNo;
    texts.host = typed.hostIp;
    texts.macLocked = !typed.hostMacAuto;
    texts.mac = typed.hostMac;
    return texts;
}

ReaderNetParams ParamsOf(const ReaderNetSettings& s, const core::ReaderNetValues& values) {
    return ReaderNetParams{values, SettingsFlags(s), s.factorySerial};
}

OldReaderNetParams ParamsOf(const OldReaderNetSettings& s, const core::OldReaderNetValues& values) {
    return OldReaderNetParams{values, s.beepOnSwipe, s.factorySerial};
}

}  // namespace

core::CheckResult CheckReaderNetSettings(const ReaderNetSettings& typed) {
    return core::CheckReaderNetDialog(TextsOf(typed));
}

core::CheckResult CheckOldReaderNetSettings(const OldReaderNetSettings& typed) {
    return core::CheckOldReaderNetDialog(TextsOf(typed));
}

core::CheckResult CheckTargetHostBatch(core::TargetHostDialog dialog,
                                       const TargetHostBatch& typed) {
    return core::CheckTargetHostDialog(dialog, TextsOf(typed));
}

ReaderNetParams ReaderNetParamsOf(const ReaderNetSettings& settings) {
    return ParamsOf(settings, core::ReaderNetValuesOf(TextsOf(settings)));
}

OldReaderNetParams OldReaderNetParamsOf(const OldReaderNetSettings& settings) {
    return ParamsOf(settings, core::OldReaderNetValuesOf(TextsOf(settings)));
}

core::TargetHostValues TargetHostValuesOf(core::TargetHostDialog dialog,
                                          const TargetHostBatch& batch) {
    return core::TargetHostValuesOf(dialog, TextsOf(batch));
}

core::Checked<ReaderNetParams> ReadReaderNetSettings(const ReaderNetSettings& typed) {
    auto checked = core::ReadReaderNetDialog(TextsOf(typed));
    return {std::move(checked.refused), ParamsOf(typed, checked.value)};
}

core::Checked<OldReaderNetParams> ReadOldReaderNetSettings(const OldReaderNetSettings& typed) {
    auto checked = core::ReadOldReaderNetDialog(TextsOf(typed));
    return {std::move(checked.refused), ParamsOf(typed, checked.value)};
}

core::Checked<core::TargetHostValues> ReadTargetHostBatch(core::TargetHostDialog dialog,
                                                          const TargetHostBatch& typed) {
    return core::ReadTargetHostDialog(dialog, TextsOf(typed));
}

std::vector<std::uint8_t> EncodeSetNetParams(const ReaderNetParams& p, const WriteGuard& guard) {
    namespace f = setNetParams;
    Writer w(CommandCode::SetNetParams, f::kSize);
    w.Address(f::kReaderIp, p.net.reader);
    w.Address(f::kMask, p.net.mask);
    w.Address(f::kHostIp, p.net.host);
    w.Mac(f::kHostMac, p.net.hostMac);
    w.Address(f::kGatewayIp, p.net.gateway);
    w.Mac(f::kGatewayMac, p.net.gatewayMac);
    w.TwoBytes(f::kMachineNo, p.net.machine);
    w.TwoBytes(f::kPort, p.net.port);
    w.Serial(f::kSerial, p.factorySerial);
    w.Byte(f::kFlags, p.flags);
    w.Guard(f::kGuard, guard);
    return w.Take();
}

std::vector<std::uint8_t> EncodeSetNetParamsOld(const OldReaderNetParams& p) {
    namespace f = setNetParamsOld;
    Writer w(CommandCode::SetNetParamsOld, f::kSize);
    w.Address(f::kReaderIp, p.net.reader);
    w.Address(f::kMask, p.net.mask);
    w.Address(f::kHostIp, p.net.host);
    w.TwoBytes(f::kMachineNo, p.net.machine);
    w.Serial(f::kSerial, p.factorySerial);
    w.Byte(f::kBeep, p.beepOnSwipe ? 1 : 0);
    return w.Take();
}

std::vector<std::uint8_t> EncodeSetTargetHostRange(const core::TargetHostValues& batch,
                                                   const WriteGuard& guard) {
    namespace f = targetHostRange;
    Writer w(CommandCode::SetTargetHostRange, f::kSize);
    RangeAndHost(w, batch);
    w.Mac(f::kHostMac, batch.mac);
    w.Byte(f::kHostMacAuto, batch.macLocked ? 0 : 1);
    w.Guard(f::kGuard, guard);
    return w.Take();
}

std::vector<std::uint8_t> EncodeSetTargetHostRangeOld(const core::TargetHostValues& batch) {
    namespace f = targetHostRange;
    Writer w(CommandCode::SetTargetHostRangeOld, f::kSizeOld);
    RangeAndHost(w, batch);
    return w.Take();
}

}  // namespace t55::protocol
