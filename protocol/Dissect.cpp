// Datagrams of both directions taken apart into their fields.
#include "protocol/Dissect.h"

#include <algorithm>
#include <bit>
#include <cstdio>

#include "core/HexText.h"
#include "protocol/CardCommands.h"
#include "protocol/CardData.h"
#include "protocol/CardReports.h"
#include "protocol/ClockPassword.h"
#include "protocol/CommandText.h"
#include "protocol/Discovery.h"
#include "protocol/Dispatch.h"
#include "protocol/GbkText.h"
#include "protocol/LittleEndian.h"
#include "protocol/NetParams.h"
#include "protocol/Peripherals.h"

namespace t55::protocol {

namespace {

using Json = nlohmann::ordered_json;

std::string HexOf(std::uint8_t byte) {
    std::string text;
    core::AppendHexByte(text, byte, core::HexCase::Lower);
    return text;
}

std::size_t BitCount(std::uint32_t bits) {
    return static_cast<std::size_t>(std::popcount(bits));
}

// The block numbers of a mask, lowest first.
Json Blocks(std::uint8_t mask) {
    Json blocks = Json::array();
    for (unsigned block = 0; block < 8; ++block) {
        if ((static_cast<unsigned>(mask) >> block & 1U) != 0) {
            blocks.push_back(block);
        }
    }
    return blocks;
}

// Reads the fields of one datagram, each only where the datagram holds all its bytes.
class Reader {
public:
    Reader(std::span<const std::uint8_t> bytes, Dissection& out,
           const std::optional<WriteGuard>& guard)
        : bytes_(bytes), out_(out), guard_(guard) {}

    std::size_t Size() const { return bytes_.size(); }
    bool Has(std::size_t offset, std::size_t width) const {
        return offset <= bytes_.size() && width <= bytes_.size() - offset;
    }
    std::uint8_t Byte(std::size_t offset) const { return Has(offset, 1) ? bytes_[offset] : 0; }
    std::uint32_t Number(std::size_t offset, std::size_t width) const {
        return ReadLittleEndian(bytes_, offset, width);
    }
    std::span<const std::uint8_t> Bytes(std::size_t offset, std::size_t width) const {
        return bytes_.subspan(offset, width);
    }

    void Add(std::string key, Json value) {
        out_.fields.emplace_back(std::move(key), std::move(value));
    }
    void AddNumber(std::string key, std::size_t offset, std::size_t width) {
        if (Has(offset, width)) {
            Add(std::move(key), Number(offset, width));
        }
    }
    void AddFlag(std::string key, std::size_t offset, unsigned mask) {
        if (Has(offset, 1)) {
            Add(std::move(key), (Byte(offset) & mask) != 0);
        }
    }
    void AddAddress(std::string key, std::size_t offset) {
        if (Has(offset, 4)) {
            Add(std::move(key), ReplyAddress(ReceiveBuffer(bytes_.first(offset + 4)), offset));
        }
    }
    void AddMac(std::string key, std::size_t offset) {
        if (Has(offset, 6)) {
            Add(std::move(key), MacText(bytes_.subspan(offset).first<6>()));
        }
    }
    void AddSerial(std::string key, std::size_t offset) {
        if (Has(offset, 4)) {
            Add(std::move(key), SerialText(bytes_.subspan(offset).first<4>()));
        }
    }
    void AddHex(std::string key, std::size_t offset, std::size_t width) {
        if (Has(offset, width)) {
            Add(std::move(key), core::BytesToHex(Bytes(offset, width), core::HexCase::Upper));
        }
    }
    // A number carried low byte first, shown most significant byte first.
    void AddHighFirstHex(std::string key, std::size_t offset, std::size_t width) {
        if (Has(offset, width)) {
            Add(std::move(key), HighByteFirstHex(Bytes(offset, width)));
        }
    }
    void AddText(std::string key, std::size_t offset, std::size_t width) {
        if (Has(offset, width)) {
            Add(std::move(key), DisplayedText(Bytes(offset, width)));
        }
    }
    void AddSound(std::size_t offset) {
        if (Has(offset, 1)) {
            Add("sound", SoundName(Byte(offset)));
            Add("sound_number", Byte(offset));
        }
    }
    // The exclusive or of the data bytes [first, check) against the byte at `check`.
    void AddCheck(std::size_t first, std::size_t check) {
        if (!Has(check, 1)) {
            return;
        }
        const std::uint8_t expected = XorCheck(Bytes(first, check - first));
        const bool ok = expected == Byte(check);
        Add("check_ok", ok);
        if (!ok) {
            Problem("check byte wrong: " + HexOf(Byte(check)) + ", the data give " +
                    HexOf(expected));
        }
    }
    void AddGuard(std::size_t offset) {
        if (!Has(offset, kWriteGuardSize)) {
            return;
        }
        if (!guard_) {
            Add("write_guard_ok", nullptr);
            return;
        }
        const auto carried = Bytes(offset, kWriteGuardSize);
        const bool ok = std::equal(carried.begin(), carried.end(), guard_->begin());
        Add("write_guard_ok", ok);
        if (!ok) {
            Problem("write guard wrong");
        }
    }

    void Problem(std::string text) { out_.problems.push_back(std::move(text)); }
    // The kind's layout needs `size` bytes.
    void Needs(std::size_t size) {
        if (bytes_.size() < size) {
            Problem("too short: " + Counted(bytes_.size()) + ", " + out_.kind + " needs " +
                    std::to_string(size));
        }
    }
    // A command's layout is exactly `size` bytes.
    void Exactly(std::size_t size) {
        Needs(size);
        if (bytes_.size() > size) {
            Problem(Counted(bytes_.size() - size) + " after the end of " + out_.kind + " (" +
                    std::to_string(size) + " bytes)");
        }
    }

private:
    static std::string Counted(std::size_t n) {
        return std::to_string(n) + (n == 1 ? " byte" : " bytes");
    }

    std::span<const std::uint8_t> bytes_;
    Dissection& out_;
    const std::optional<WriteGuard>& guard_;
};

// The rows' fewest bytes are the layouts' lengths.
static_assert(RowOf(CommandCode::Beep).fewestBytes == beep::kSize);
static_assert(RowOf(CommandCode::Relay).fewestBytes == relay::kSize);
static_assert(RowOf(CommandCode::ShowText).fewestBytes == showText::kSize2);
static_assert(RowOf(CommandCode::ShowTextLegacy).fewestBytes == showText::kSize4);
static_assert(RowOf(CommandCode::SetStandbyTexts).fewestBytes == standby::kSize2);
static_assert(RowOf(CommandCode::ReadClock).fewestBytes == readClock::kSize);
static_assert(RowOf(CommandCode::SetClock).fewestBytes == setClock::kSize);
static_assert(RowOf(CommandCode::SetAdminPassword).fewestBytes == adminPassword::kSize);
static_assert(RowOf(CommandCode::SetReadBlocks).fewestBytes == setReadBlocks::kSize);
static_assert(RowOf(CommandCode::Ack).fewestBytes == kAckSize);
static_assert(RowOf(CommandCode::SetNetParams).fewestBytes == setNetParams::kSize);
static_assert(RowOf(CommandCode::SetNetParamsOld).fewestBytes == setNetParamsOld::kSize);
static_assert(RowOf(CommandCode::SetTargetHostRange).fewestBytes == targetHostRange::kSize);
static_assert(RowOf(CommandCode::SetTargetHostRangeOld).fewestBytes == targetHostRange::kSizeOld);
static_assert(RowOf(ReportCode::ReaderParams).fewestBytes == readerParams::kSize);
static_assert(RowOf(ReportCode::ReaderGatewayParams).fewestBytes == gatewayParams::kSize);
static_assert(RowOf(ReportCode::Clock).fewestBytes == clockReport::kSize);
static_assert(RowOf(ReportCode::CardAreaRead).fewestBytes == areaRead::kSize);
static_assert(RowOf(ReportCode::WriteConfigResult).fewestBytes == cardResult::kSize);

// Console to reader ------------------------------------------------------------------------------

void ShowTextFields(Reader& r, std::size_t width) {
    r.AddNumber("machine", command::kMachineNo, 2);
    r.AddSound(showText::kSound);
    r.AddNumber("line_byte", showText::kFixed, 1);
    if (r.Has(showText::kFixed, 1) && r.Byte(showText::kFixed) != showText::kFixedValue) {
        r.Problem("byte 4 is " + std::to_string(r.Byte(showText::kFixed)) + ", not " +
                  std::to_string(showText::kFixedValue));
    }
    r.AddText("text", showText::kText, width);
    r.Exactly(showText::kText + width);
}

void StandbyFields(Reader& r) {
    r.AddNumber("machine", command::kMachineNo, 2);
    if (!r.Has(standby::kKind, 1)) {
        r.Needs(standby::kSize2);
        return;
    }
    const std::uint8_t kind = r.Byte(standby::kKind);
    const bool four = kind == static_cast<std::uint8_t>(DisplayKind::FourLine);
    if (!four && kind != static_cast<std::uint8_t>(DisplayKind::TwoLine)) {
        r.Add("display", "other");
        r.Problem("display kind " + std::to_string(kind) + " is neither two-line nor four-line");
        return;
    }
    r.Add("display", four ? "four-line" : "two-line");
    r.AddText("power_on_text", standby::kPowerOn,
              four ? standby::kPowerOnWidth4 : standby::kPowerOnWidth2);
    r.AddText("standby_text", four ? standby::kStandby4 : standby::kStandby2,
              four ? standby::kStandbyWidth4 : standby::kStandbyWidth2);
    r.AddGuard(four ? standby::kGuard4 : standby::kGuard2);
    r.Exactly(four ? standby::kSize4 : standby::kSize2);
}

void RelayFields(Reader& r) {
    r.AddNumber("machine", command::kMachineNo, 2);
    if (r.Has(relay::kAction, 1)) {
        const std::uint8_t action = r.Byte(relay::kAction);
        const std::uint8_t what = action & kRelayActionMask;
        r.Add("action", what == kRelayOpenAction    ? "open"
                        : what == kRelayCloseAction ? "close"
                                                    : "other");
        r.Add("relay", action & 0x0FU);
    }
    if (r.Has(relay::kTime, 2)) {
        const std::uint32_t duration = r.Number(relay::kTime, 2);
        r.Add("duration", duration);
        r.Add("duration_ms", duration * 20);
        r.Add("permanent", duration == relay::kPermanent);
    }
    r.Exactly(relay::kSize);
}

void SetClockFields(Reader& r) {
    r.AddNumber("machine", command::kMachineNo, 2);
    r.AddNumber("year", setClock::kYear, 1);
    r.AddNumber("month", setClock::kMonth, 1);
    r.AddNumber("day", setClock::kDay, 1);
    r.AddNumber("hour", setClock::kHour, 1);
    r.AddNumber("minute", setClock::kMinute, 1);
    r.AddNumber("second", setClock::kSecond, 1);
    r.AddCheck(setClock::kSecond, setClock::kCheck);
    r.AddGuard(setClock::kGuard);
    r.Exactly(setClock::kSize);
}

void AdminPasswordFields(Reader& r) {
    r.AddNumber("machine", command::kMachineNo, 2);
    r.AddHex("password", adminPassword::kDigits, 3);
    r.AddCheck(adminPassword::kDigits, adminPassword::kCheck);
    r.AddGuard(adminPassword::kGuard);
    r.Exactly(adminPassword::kSize);
}

void SetReadBlocksFields(Reader& r) {
    r.AddNumber("machine", command::kMachineNo, 2);
    r.AddFlag("use_password", setReadBlocks::kFlag, kReadWithPassword);
    r.AddHex("password", setReadBlocks::kPassword, kCardPasswordSize);
    if (r.Has(setReadBlocks::kPage1, 1)) {
        r.Add("page0", Blocks(r.Byte(setReadBlocks::kPage0)));
        r.Add("page1", Blocks(r.Byte(setReadBlocks::kPage1)));
    }
    r.AddGuard(setReadBlocks::kGuard);
    r.Exactly(setReadBlocks::kSize);
}

// The four card commands: machine number, options and the optional fields behind them, each
// moving up when an earlier one is left out.
void CardCommandFields(Reader& r, CommandCode code) {
    r.AddNumber("machine", command::kMachineNo, 2);
    if (!r.Has(cardCommand::kOptions, 1)) {
        r.Needs(cardCommand::kOptions + 1);
        return;
    }
    const std::uint8_t options = r.Byte(cardCommand::kOptions);
    r.Add("options", options);
    std::uint8_t known = kCardOptCardNumber;
    if (code != CommandCode::ChangeCardPassword) {
        known |= kCardOptPassword;
    }
    if (code == CommandCode::WriteConfigBlock) {
        known |= kCardOptInitialPassword;
    }
    if ((options & ~known) != 0) {
        r.Problem("unknown option bits " + HexOf(options & ~known));
    }
    std::size_t at = cardCommand::kCardNumber;
    if ((options & kCardOptCardNumber) != 0) {
        r.AddHex("card", at, kCardNumberSize);
        at += kCardNumberSize;
    }
    if ((options & kCardOptPassword & known) != 0) {
        r.AddHex("password", at, kCardPasswordSize);
        at += kCardPasswordSize;
    }
    bool guarded = true;
    if (code == CommandCode::WriteConfigBlock) {
        r.AddHex("config", at, kBlockSize);
        at += kBlockSize;
        if ((options & kCardOptInitialPassword) != 0) {
            r.AddHex("initial_password", at, kCardPasswordSize);
            at += kCardPasswordSize;
        }
    } else if (code == CommandCode::ChangeCardPassword) {
        r.AddHex("old_password", at, kCardPasswordSize);
        r.AddHex("new_password", at + kCardPasswordSize, kCardPasswordSize);
        at += 2 * kCardPasswordSize;
    } else {
        if (r.Has(at, 2)) {
            r.Add("page0", Blocks(r.Byte(at)));
            r.Add("page1", Blocks(r.Byte(at + 1)));
        }
        const std::size_t data =
            code == CommandCode::WriteBlocks ? kBlockSize * BitCount(r.Byte(at)) : 0;
        if (code == CommandCode::WriteBlocks) {
            r.AddHex("data", at + 2, data);
        }
        at += 2 + data;
        guarded = code == CommandCode::WriteBlocks;
    }
    if (guarded) {
        r.AddGuard(at);
        at += kWriteGuardSize;
    }
    r.Exactly(at);
}

void SetNetParamsFields(Reader& r) {
    r.AddAddress("reader", setNetParams::kReaderIp);
    r.AddAddress("mask", setNetParams::kMask);
    r.AddAddress("host", setNetParams::kHostIp);
    r.AddMac("host_mac", setNetParams::kHostMac);
    r.AddAddress("gateway", setNetParams::kGatewayIp);
    r.AddMac("gateway_mac", setNetParams::kGatewayMac);
    r.AddNumber("machine", setNetParams::kMachineNo, 2);
    r.AddNumber("port", setNetParams::kPort, 2);
    r.AddSerial("serial", setNetParams::kSerial);
    if (r.Has(setNetParams::kFlags, 1)) {
        const std::size_t at = setNetParams::kFlags;
        r.AddNumber("flags", at, 1);
        r.AddFlag("beep_on_swipe", at, settingsFlag::kBeepOnSwipe);
        r.AddFlag("host_mac_auto", at, settingsFlag::kHostMacAuto);
        r.AddFlag("gateway_mac_auto", at, settingsFlag::kGatewayMacAuto);
        r.AddFlag("dhcp", at, settingsFlag::kDhcp);
        r.AddFlag("card_leave_report", at, settingsFlag::kCardLeaveReport);
        r.Add("resend_index", r.Byte(at) >> settingsFlag::kResendShift);
    }
    r.AddGuard(setNetParams::kGuard);
    r.Exactly(setNetParams::kSize);
}

void SetNetParamsOldFields(Reader& r) {
    r.AddAddress("reader", setNetParamsOld::kReaderIp);
    r.AddAddress("mask", setNetParamsOld::kMask);
    r.AddAddress("host", setNetParamsOld::kHostIp);
    r.AddNumber("machine", setNetParamsOld::kMachineNo, 2);
    r.AddSerial("serial", setNetParamsOld::kSerial);
    r.AddFlag("beep_on_swipe", setNetParamsOld::kBeep, 0xFF);
    r.Exactly(setNetParamsOld::kSize);
}

void TargetHostRangeFields(Reader& r, bool old) {
    r.AddNumber("first", targetHostRange::kFirst, 2);
    r.AddNumber("last", targetHostRange::kLast, 2);
    if (r.Has(targetHostRange::kFirst, 4)) {
        r.Add("all_readers", r.Number(targetHostRange::kFirst, 2) == 0 &&
                                 r.Number(targetHostRange::kLast, 2) == 0xFFFF);
    }
    r.AddAddress("host", targetHostRange::kHostIp);
    if (r.Has(targetHostRange::kHostIpAgain, 4)) {
        const bool repeated =
            r.Number(targetHostRange::kHostIp, 4) == r.Number(targetHostRange::kHostIpAgain, 4);
        r.Add("host_repeated", repeated);
        if (!repeated) {
            r.Problem("bytes 9 to 12 do not repeat the host address of bytes 5 to 8");
        }
    }
    if (old) {
        r.Exactly(targetHostRange::kSizeOld);
        return;
    }
    r.AddMac("host_mac", targetHostRange::kHostMac);
    r.AddFlag("host_mac_auto", targetHostRange::kHostMacAuto, 0xFF);
    r.AddGuard(targetHostRange::kGuard);
    r.Exactly(targetHostRange::kSize);
}

void CommandFields(Reader& r, CommandCode code) {
    switch (code) {
        case CommandCode::SearchReaders:
        case CommandCode::RequestGatewayParams: r.Exactly(RowOf(code).fewestBytes); break;
        case CommandCode::Beep:
            r.AddNumber("machine", command::kMachineNo, 2);
            r.AddSound(beep::kSound);
            r.Exactly(beep::kSize);
            break;
        case CommandCode::Relay: RelayFields(r); break;
        case CommandCode::ShowText:
            ShowTextFields(r, r.Size() <= showText::kSize2 ? showText::kWidth2 : showText::kWidth4);
            break;
        case CommandCode::ShowTextLegacy: ShowTextFields(r, showText::kWidth4); break;
        case CommandCode::SetStandbyTexts: StandbyFields(r); break;
        case CommandCode::ReadClock:
            r.AddNumber("machine", command::kMachineNo, 2);
            r.Exactly(readClock::kSize);
            break;
        case CommandCode::SetClock: SetClockFields(r); break;
        case CommandCode::SetAdminPassword: AdminPasswordFields(r); break;
        case CommandCode::SetReadBlocks: SetReadBlocksFields(r); break;
        case CommandCode::WriteConfigBlock:
        case CommandCode::ReadBlocks:
        case CommandCode::WriteBlocks:
        case CommandCode::ChangeCardPassword: CardCommandFields(r, code); break;
        case CommandCode::Ack:
            r.AddAddress("reader", header::kReaderAddress);
            r.AddNumber("machine", header::kMachineNo, 2);
            r.AddNumber("sequence", header::kSequence, 2);
            r.Exactly(kAckSize);
            break;
        case CommandCode::SetNetParams: SetNetParamsFields(r); break;
        case CommandCode::SetNetParamsOld: SetNetParamsOldFields(r); break;
        case CommandCode::SetTargetHostRange: TargetHostRangeFields(r, false); break;
        case CommandCode::SetTargetHostRangeOld: TargetHostRangeFields(r, true); break;
    }
}

// Reader to console ------------------------------------------------------------------------------

void HeaderFields(Reader& r, bool sequence = true) {
    r.AddAddress("reader", header::kReaderAddress);
    r.AddNumber("machine", header::kMachineNo, 2);
    if (sequence) {
        r.AddNumber("sequence", header::kSequence, 2);
    }
}

// The card number of a report in the window's two forms, from four card bytes low byte first.
void CardNumberFields(Reader& r, std::size_t offset, bool sixteenBit) {
    if (!r.Has(offset, 4)) {
        return;
    }
    CardBuffer card{};
    const auto carried = r.Bytes(offset, 4);
    std::copy(carried.begin(), carried.end(), card.begin());
    r.Add("card", CardHexText(card));
    r.Add("card_number", sixteenBit ? CardNumber16Text(card) : CardNumber32Text(card));
}

// The card bytes of a query answer or card leave, as many as byte 10 says.
void CardBytesFields(Reader& r) {
    r.AddNumber("card_byte_count", card_report::kCardByteCount, 1);
    const std::size_t count = r.Byte(card_report::kCardByteCount);
    r.AddHex("card_bytes", card_report::kCardBytes, count);
    if (count >= 4) {
        CardNumberFields(r, card_report::kCardBytes, false);
    }
    r.Needs(card_report::kCardBytes + count);
}

void GatewayParamsFields(Reader& r) {
    r.AddAddress("reader", gatewayParams::kReaderAddress);
    r.AddAddress("mask", gatewayParams::kMask);
    r.AddNumber("port", gatewayParams::kPort, 2);
    r.AddNumber("machine", gatewayParams::kMachineNo, 2);
    r.AddAddress("gateway", gatewayParams::kGateway);
    r.AddMac("gateway_mac", gatewayParams::kGatewayMac);
    r.AddAddress("host", gatewayParams::kTargetHost);
    r.AddMac("host_mac", gatewayParams::kTargetHostMac);
    r.AddNumber("search_flags", gatewayParams::kSearchFlags, 1);
    r.AddFlag("host_mac_auto", gatewayParams::kSearchFlags, reportedParam::kHostMacAuto);
    r.AddFlag("gateway_mac_auto", gatewayParams::kSearchFlags, reportedParam::kGatewayMacAuto);
    if (r.Has(gatewayParams::kParamBits, 1)) {
        const std::size_t at = gatewayParams::kParamBits;
        r.AddNumber("params", at, 1);
        r.AddFlag("beep_on_swipe", at, reportedParam::kBeepOnSwipe);
        r.AddFlag("dhcp", at, reportedParam::kDhcp);
        r.AddFlag("card_leave_report", at, reportedParam::kCardLeaveReport);
        r.Add("resend_index", r.Byte(at) >> reportedParam::kResendShift & 7U);
    }
    r.AddSerial("serial", gatewayParams::kSerial);
    r.Needs(gatewayParams::kSize);
}

void SectorDataFields(Reader& r) {
    HeaderFields(r);
    r.AddNumber("total", sectorData::kTotal, 1);
    r.AddNumber("first", sectorData::kFirst, 1);
    r.AddNumber("count", sectorData::kCount, 1);
    r.AddHighFirstHex("card", sectorData::kSerial, 4);
    const std::size_t count = r.Byte(sectorData::kCount);
    r.AddHex("data", sectorData::kData, sectorData::kSectorSize * count);
    r.Needs(sectorData::kData + sectorData::kSectorSize * count);
    if (r.Has(sectorData::kCount, 1) &&
        (r.Byte(sectorData::kTotal) > sectorData::kSectors ||
         r.Byte(sectorData::kFirst) + count > sectorData::kSectors)) {
        r.Problem("sectors past the " + std::to_string(sectorData::kSectors) +
                  " the console keeps");
    }
}

void CardAreaReadFields(Reader& r) {
    HeaderFields(r, false);
    r.AddNumber("areas", areaRead::kAreas, 1);
    r.AddHighFirstHex("card", areaRead::kCard, 4);
    r.AddNumber("area", areaRead::kArea, 1);
    if (!r.Has(areaRead::kResult, 1)) {
        r.Needs(areaRead::kResult + 1);
        return;
    }
    const std::uint8_t result = r.Byte(areaRead::kResult);
    r.Add("result", result);
    r.Add("result_text", ShowResultText(std::nullopt, result));
    if (result == kAreaSuccess) {
        r.AddHex("data", areaRead::kData, areaRead::kDataSize);
        r.Needs(areaRead::kSize);
    }
}

void CardAreaUpdateFields(Reader& r) {
    if (!r.Has(areaUpdate::kKind, 1)) {
        r.Needs(areaUpdate::kSize);
        return;
    }
    const std::uint8_t kind = r.Byte(areaUpdate::kKind);
    const bool known = kind == areaUpdate::kPasswordChanged || kind == areaUpdate::kDataWritten;
    r.Add("update", kind == areaUpdate::kPasswordChanged ? "password"
                    : kind == areaUpdate::kDataWritten   ? "data"
                                                         : "other");
    if (!known) {
        r.Problem("update kind " + HexOf(kind) + " is neither 3a nor 3d: the console ignores it");
        return;
    }
    r.AddAddress("reader", areaUpdate::kReaderAddress);
    r.AddHighFirstHex("card", areaUpdate::kCard, 4);
    r.AddNumber("area", areaUpdate::kArea, 1);
    if (r.Has(areaUpdate::kResult, 1)) {
        r.Add("result", r.Byte(areaUpdate::kResult));
        r.Add("result_text", ShowResultText(kind, r.Byte(areaUpdate::kResult)));
    }
    r.Needs(areaUpdate::kSize);
}

void CardBlocksFields(Reader& r) {
    HeaderFields(r);
    r.AddHighFirstHex("block_flags", cardBlocks::kFlags, 2);
    const std::size_t count = BitCount(r.Number(cardBlocks::kFlags, 2));
    if (r.Has(cardBlocks::kFlags, 2)) {
        r.Add("block_count", count);
    }
    r.AddNumber("divider", cardBlocks::kDivider, 1);
    r.AddHex("card", cardBlocks::kCard, kCardNumberSize);
    r.AddHex("data", cardBlocks::kData, kBlockSize * count);
    r.Needs(cardBlocks::kData + kBlockSize * count);
}

void CardResultFields(Reader& r, ReceivedKind kind) {
    HeaderFields(r, false);
    r.AddNumber("status", cardResult::kStatus, 1);
    r.AddNumber("divider", cardResult::kDivider, 1);
    r.AddHex("card", cardResult::kCardNumber, kCardNumberSize);
    if (kind != ReceivedKind::ReadBlocksResult) {
        r.Needs(cardResult::kSize);
        return;
    }
    r.AddNumber("byte_count", cardResult::kByteCount, 1);
    const std::size_t count = r.Byte(cardResult::kByteCount);
    const std::size_t data = count > kCardNumberSize ? count - kCardNumberSize : 0;
    if (r.Has(cardResult::kStatus, 1) && r.Byte(cardResult::kStatus) == 0) {
        r.AddHex("data", cardResult::kData, data);
        r.Needs(cardResult::kData + data);
    } else {
        r.Needs(cardResult::kSize);
    }
}

void ReportFields(Reader& r, ReceivedKind kind, std::uint8_t code) {
    switch (kind) {
        case ReceivedKind::ReaderParams:
            r.AddAddress("reader", readerParams::kReaderAddress);
            r.AddAddress("mask", readerParams::kMask);
            r.AddAddress("host", readerParams::kTargetHost);
            r.AddNumber("machine", readerParams::kMachineNo, 2);
            r.AddSerial("serial", readerParams::kSerial);
            r.Needs(readerParams::kSize);
            break;
        case ReceivedKind::ReaderGatewayParams: GatewayParamsFields(r); break;
        case ReceivedKind::CardSwipe: {
            HeaderFields(r);
            const bool old = code == ToByte(ReportCode::CardSwipeOld);
            const std::size_t at = old ? card_report::kSwipeCardOld : card_report::kSwipeCard;
            CardNumberFields(r, at, code == ToByte(ReportCode::CardSwipe16));
            r.Needs(at + 4);
            break;
        }
        case ReceivedKind::Keypad: {
            HeaderFields(r);
            r.AddNumber("key_count", card_report::kKeyCount, 1);
            const std::size_t count = r.Byte(card_report::kKeyCount);
            if (r.Has(card_report::kKeys, count)) {
                r.Add("keys", KeysText(r.Bytes(card_report::kKeys, count)));
            }
            r.Needs(card_report::kKeys + count);
            break;
        }
        case ReceivedKind::QueryAnswer:
            HeaderFields(r);
            if (!r.Has(card_report::kCardFlag, 1)) {
                r.Needs(card_report::kCardFlag + 1);
                break;
            }
            r.Add("has_card", r.Byte(card_report::kCardFlag) != 0);
            if (r.Byte(card_report::kCardFlag) != 0) {
                CardBytesFields(r);
            }
            break;
        case ReceivedKind::CardLeave:
            HeaderFields(r);
            CardBytesFields(r);
            break;
        case ReceivedKind::SectorData: SectorDataFields(r); break;
        case ReceivedKind::CardAreaRead: CardAreaReadFields(r); break;
        case ReceivedKind::CardAreaUpdate: CardAreaUpdateFields(r); break;
        case ReceivedKind::CardBlocks: CardBlocksFields(r); break;
        case ReceivedKind::WriteConfigResult:
        case ReceivedKind::ReadBlocksResult:
        case ReceivedKind::WriteBlocksResult:
        case ReceivedKind::ChangePasswordResult: CardResultFields(r, kind); break;
        case ReceivedKind::SetReadBlocksResult:
            HeaderFields(r, false);
            r.AddNumber("status", setReadBlocksResult::kStatus, 1);
            r.Needs(setReadBlocksResult::kStatus + 1);
            break;
        case ReceivedKind::SetConfirm: break;
        case ReceivedKind::Clock:
            HeaderFields(r);
            r.AddNumber("year", clockReport::kYear, 1);
            r.AddNumber("month", clockReport::kMonth, 1);
            r.AddNumber("day", clockReport::kDay, 1);
            r.AddNumber("hour", clockReport::kHour, 1);
            r.AddNumber("minute", clockReport::kMinute, 1);
            r.AddNumber("second", clockReport::kSecond, 1);
            r.Needs(clockReport::kSize);
            break;
    }
}

}  // namespace

Dissection Dissect(std::span<const std::uint8_t> datagram, Direction direction,
                   const std::optional<WriteGuard>& guard) {
    Dissection out;
    if (datagram.empty()) {
        out.problems.emplace_back("empty datagram");
        return out;
    }
    out.code = datagram[0];
    if (direction == Direction::ToReader) {
        const auto code = CommandCodeOf(datagram[0]);
        if (!code) {
            out.problems.push_back("unknown command code " + HexOf(datagram[0]));
            return out;
        }
        out.kind = RowOf(*code).kind;
        Reader r(datagram, out, guard);
        CommandFields(r, *code);
        return out;
    }
    const auto kind = ReceivedKindOf(datagram[0]);
    if (!kind) {
        out.problems.push_back("unknown report code " + HexOf(datagram[0]) +
                               ": the console ignores it");
        return out;
    }
    out.kind = ReportRowOf(datagram[0])->kind;
    // The console reads no further than its receive buffer; neither does the dissection.
    const auto received = datagram.first(std::min(datagram.size(), ReceiveBuffer::kSize));
    Reader r(received, out, guard);
    ReportFields(r, *kind, datagram[0]);
    if (datagram.size() > ReceiveBuffer::kSize) {
        out.problems.push_back("only the first " + std::to_string(ReceiveBuffer::kSize) + " of " +
                               std::to_string(datagram.size()) + " bytes are read");
    }
    return out;
}

bool CarriesWriteGuard(std::uint8_t code) {
    const CommandRow* row = CommandRowOf(code);
    return row != nullptr && row->writeGuard;
}

std::optional<Direction> CapturedDirection(std::uint16_t sourcePort, std::uint16_t destinationPort,
                                           std::uint16_t port,
                                           std::span<const std::uint8_t> datagram,
                                           std::span<const std::uint8_t, 4> sourceAddress) {
    if (destinationPort == port && sourcePort != port) {
        return Direction::ToReader;
    }
    if (sourcePort == port && destinationPort != port) {
        return Direction::FromReader;
    }
    if (sourcePort != port) {
        return std::nullopt;
    }
    if (datagram.empty()) {
        return Direction::FromReader;
    }
    const bool command = CommandCodeOf(datagram[0]).has_value();
    const bool report = ReceivedKindOf(datagram[0]).has_value();
    if (command != report) {
        return command ? Direction::ToReader : Direction::FromReader;
    }
    if (datagram.size() < header::kReaderAddress + 4) {
        // Too short to carry an address: of the codes both sides use, only the clock request is
        // a command this short (a reader's 4b may be its code alone).
        return datagram[0] == ToByte(CommandCode::ReadClock) ? Direction::ToReader
                                                             : Direction::FromReader;
    }
    const bool carriesSender = std::equal(sourceAddress.begin(), sourceAddress.end(),
                                          datagram.begin() + header::kReaderAddress);
    return carriesSender ? Direction::FromReader : Direction::ToReader;
}

nlohmann::ordered_json DissectionToJson(const Dissection& dissection) {
    Json out;
    out["kind"] = dissection.kind;
    for (const auto& [key, value] : dissection.fields) {
        out[key] = value;
    }
    out["problems"] = dissection.problems;
    return out;
}

}  // namespace t55::protocol
