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

// Assembles one datagram in a zero-filled buffer of fixed size, with the command code in byte 0.
// Methods place fields at offsets from the layout namespaces and do not check them against the
// size, so a field must fit its layout. Fields can be written in any order, except that Copy needs
// its source written first. Take moves the buffer out and must be the last call.
class Writer {
public:
    Writer(CommandCode code, std::size_t size) : bytes_(size, 0) { bytes_[0] = ToByte(code); }

    void Octets(std::size_t at, const OctetTexts& octets) {
        for (std::size_t i = 0; i < octets.size(); ++i) {
            bytes_[at + i] = Low8(core::ValueOfIntegerText(octets[i]));
        }
    }
    void Mac(std::size_t at, bool automatic, const MacTexts& mac) {
        for (std::size_t i = 0; i < mac.size(); ++i) {
            // In automatic mode the texts are not read, so leftover text that is no hex number
            // cannot make the encoding fail.
            bytes_[at + i] =
                automatic ? 0xFF : static_cast<std::uint8_t>(core::ValueOfHexText(mac[i]) & 0xFFU);
        }
    }
    void TwoBytes(std::size_t at, std::string_view text) {
        const auto two = core::TwoByteValue(core::ValueOfIntegerText(text));
        bytes_[at] = two[0];
        bytes_[at + 1] = two[1];
    }
    // The serial's groups at characters 1-3, 5-7, 9-11 and 13-15, one byte each.
    void Serial(std::size_t at, std::string_view serial) {
        // The serial's dashes stand where an address has its dots, so the same cut works:
        // "100-101-102-103" gives the bytes 100, 101, 102 and 103.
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

// The range of a batch: 0 to 65535 for every reader, else the two texts trimmed, as entered.
void Range(Writer& writer, const TargetHostBatch& batch) {
    namespace f = targetHostRange;
    if (batch.allReaders) {
        // The machine-number texts are not converted in this case, so they may be empty.
        writer.Byte(f::kFirst, 0x00);
        writer.Byte(f::kFirst + 1, 0x00);
        writer.Byte(f::kLast, 0xFF);
        writer.Byte(f::kLast + 1, 0xFF);
        return;
    }
    writer.TwoBytes(f::kFirst, core::TrimBlanks(batch.firstMachineNo));
    writer.TwoBytes(f::kLast, core::TrimBlanks(batch.lastMachineNo));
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

core::CheckResult CheckReaderNetSettings(const ReaderNetSettings& typed) {
    core::ReaderNetTexts texts;
    texts.machine = typed.machineNo;
    texts.port = typed.port;
    // The check receives the addresses as one flat list, four texts each: reader, mask, host,
    // gateway. Only the position tells them apart, so a swapped offset would still compile.
    Place(texts.ip, 0, typed.readerIp);
    Place(texts.ip, 4, typed.subnetMask);
    Place(texts.ip, 8, typed.hostIp);
    Place(texts.ip, 12, typed.gatewayIp);
    // The check asks whether a MAC is locked, the opposite of the record's automatic flag.
    texts.hostMacLocked = !typed.hostMacAuto;
    texts.hostMac = typed.hostMac;
    texts.gatewayMacLocked = !typed.gatewayMacAuto;
    texts.gatewayMac = typed.gatewayMac;
    return core::CheckReaderNetDialog(texts);
}

core::CheckResult CheckOldReaderNetSettings(const OldReaderNetSettings& typed) {
    core::OldReaderNetTexts texts;
    texts.machine = typed.machineNo;
    Place(texts.ip, 0, typed.readerIp);
    Place(texts.ip, 4, typed.subnetMask);
    Place(texts.ip, 8, typed.hostIp);
    // The port is not handed over, so this check cannot reject it.
    return core::CheckOldReaderNetDialog(texts);
}

core::CheckResult CheckTargetHostBatch(core::TargetHostDialog dialog,
                                       const TargetHostBatch& typed) {
    core::TargetHostTexts texts;
    // The check's flag means that a range was typed, the reverse of allReaders.
    texts.range = !typed.allReaders;
    texts.first = typed.firstMachineNo;
    texts.last = typed.lastMachineNo;
    texts.host = typed.hostIp;
    texts.macLocked = !typed.hostMacAuto;
    texts.mac = typed.hostMac;
    return core::CheckTargetHostDialog(dialog, texts);
}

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

std::vector<std::uint8_t> EncodeSetNetParams(const ReaderNetSettings& s, const WriteGuard& guard) {
    namespace f = setNetParams;
    // The fields follow one another from byte 1 up to the guard at byte 38. The host address and
    // its MAC come before the gateway's, unlike the order in which FillReaderNetSettings reads the
    // addresses.
    Writer w(CommandCode::SetNetParams, f::kSize);
    w.Octets(f::kReaderIp, s.readerIp);
    w.Octets(f::kMask, s.subnetMask);
    w.Octets(f::kHostIp, s.hostIp);
    w.Mac(f::kHostMac, s.hostMacAuto, s.hostMac);
    w.Octets(f::kGatewayIp, s.gatewayIp);
    w.Mac(f::kGatewayMac, s.gatewayMacAuto, s.gatewayMac);
    w.TwoBytes(f::kMachineNo, s.machineNo);
    w.TwoBytes(f::kPort, s.port);
    w.Serial(f::kSerial, s.factorySerial);
    w.Byte(f::kFlags, SettingsFlags(s));
    w.Guard(f::kGuard, guard);
    return w.Take();
}

std::vector<std::uint8_t> EncodeSetNetParamsOld(const OldReaderNetSettings& s) {
    namespace f = setNetParamsOld;
    Writer w(CommandCode::SetNetParamsOld, f::kSize);
    w.Octets(f::kReaderIp, s.readerIp);
    w.Octets(f::kMask, s.subnetMask);
    w.Octets(f::kHostIp, s.hostIp);
    w.TwoBytes(f::kMachineNo, s.machineNo);
    w.Serial(f::kSerial, s.factorySerial);
    // Beep has a whole byte to itself here, not a bit in a flags byte.
    w.Byte(f::kBeep, s.beepOnSwipe ? 1 : 0);
    return w.Take();
}

std::vector<std::uint8_t> EncodeSetTargetHostRange(const TargetHostBatch& batch,
                                                   const WriteGuard& guard) {
    namespace f = targetHostRange;
    Writer w(CommandCode::SetTargetHostRange, f::kSize);
    Range(w, batch);
    w.Octets(f::kHostIp, batch.hostIp);
    // Must follow the Octets call: it repeats bytes 5 to 8 at 9 to 12, and run earlier it would
    // repeat zeros.
    w.Copy(f::kHostIp, f::kHostIpAgain, 4);
    w.Mac(f::kHostMac, batch.hostMacAuto, batch.hostMac);
    // The automatic mode is sent twice over: as FF in the MAC bytes and as 1 in this byte.
    w.Byte(f::kHostMacAuto, batch.hostMacAuto ? 1 : 0);
    w.Guard(f::kGuard, guard);
    return w.Take();
}

std::vector<std::uint8_t> EncodeSetTargetHostRangeOld(const TargetHostBatch& batch) {
    namespace f = targetHostRange;
    // kSizeOld equals kHostMac, so the buffer ends where the MAC would begin; writing the MAC, its
    // flag or a guard here would run past the end.
    Writer w(CommandCode::SetTargetHostRangeOld, f::kSizeOld);
    Range(w, batch);
    w.Octets(f::kHostIp, batch.hostIp);
    w.Copy(f::kHostIp, f::kHostIpAgain, 4);
    return w.Take();
}

}  // namespace t55::protocol
