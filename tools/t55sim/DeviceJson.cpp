// The JSON lines of what the site's readers were told.
#include "tools/t55sim/DeviceJson.h"

#include <array>
#include <string>

#include "core/HexText.h"
#include "protocol/Discovery.h"
#include "protocol/NetParams.h"

namespace t55::simtool {
namespace {

using sim::DeviceCommand;
using sim::DeviceState;
using Json = DeviceJson;

// Turns the state of simulated readers into JSON: EventLine and NetEventLine give a line for a
// command that was applied or ignored, StateLine one for everything a reader holds. They put their
// lines together from the same small builders, so a part has the same shape in an event line and
// in a state line. The values are those held at the time of the call, so a command has to be
// applied before its line is made. Optional values that are absent become JSON null, and the name
// functions fall back to a fixed text for a value outside their enum.
int DisplayNumber(protocol::DisplayKind kind) {
    switch (kind) {
        case protocol::DisplayKind::TwoLine: return 2;
        case protocol::DisplayKind::FourLine: return 4;
    }
    return 0;
}

// Gives the number 2 or 4, or null when no layout is set.
Json LayoutJson(const std::optional<sim::DisplayLayout>& layout) {
    if (!layout) {
        return nullptr;
    }
    switch (*layout) {
        case sim::DisplayLayout::TwoLine: return 2;
        case sim::DisplayLayout::FourLine: return 4;
    }
    return nullptr;
}

// The kind belongs to the reader and the layout to the state, so the two numbers can differ.
Json DisplayJson(const sim::VirtualReader& reader, const DeviceState& state) {
    Json display;
    display["kind"] = DisplayNumber(reader.display);
    display["text"] = state.display.text;
    display["sound"] = state.display.sound;
    // Both branches are made Json to give the conditional one type; an empty Json is null.
    display["command"] = state.display.shownBy ? Json(CommandName(*state.display.shownBy)) : Json();
    display["layout"] = LayoutJson(state.display.layout);
    return display;
}

Json BuzzerJson(const DeviceState& state) {
    Json buzzer;
    buzzer["played"] = state.soundsPlayed;
    buzzer["sounds"] = state.sounds;
    return buzzer;
}

// The relays whose bit is set in `which` (bit n: relay n + 1).
Json RelaysJson(const DeviceState& state, unsigned which) {
    // Made an array explicitly, so that a mask without relays prints [] and not null.
    Json relays = Json::array();
    for (std::size_t i = 0; i < sim::kRelayCount; ++i) {
        // The shift binds tighter than the &, so this tests bit i. A mask of 5 lists relays 1 and
        // 3; bits from kRelayCount up are not looked at.
        if ((which >> i & 1U) != 0) {
            Json relay;
            relay["relay"] = i + 1;
            relay["open"] = state.relays[i].open;
            relay["time"] = state.relays[i].time;
            relays.push_back(relay);
        }
    }
    return relays;
}

Json StandbyJson(const DeviceState& state) {
    Json standby;
    standby["layout"] = LayoutJson(state.standby.layout);
    standby["power-on"] = state.standby.powerOn;
    standby["standby"] = state.standby.standby;
    return standby;
}

Json ClockJson(const DeviceState& state, sim::LocalSeconds now) {
    // The reading depends on `now` as well as on the state, so the caller passes the moment the
    // line is meant for.
    const sim::ClockReading reading = sim::ReadClock(state, now);
    Json clock;
    clock["year"] = reading.year;
    clock["month"] = reading.month;
    clock["day"] = reading.day;
    clock["hour"] = reading.hour;
    clock["minute"] = reading.minute;
    clock["second"] = reading.second;
    clock["weekday"] = reading.weekday;
    return clock;
}

Json PasswordJson(const DeviceState& state) {
    return state.password ? Json(core::BytesToHex(*state.password)) : Json();
}

// The numbers of the blocks whose bit is set, lowest first.
Json BlockNumbers(unsigned mask, std::size_t first, std::size_t last) {
    // Both ends are included, and bits outside them are ignored: mask 0x82 over 0 to 7 gives [1,
    // 7]. `last` must stay below the bit width of unsigned, or the shift is undefined.
    Json blocks = Json::array();
    for (std::size_t block = first; block <= last; ++block) {
        if ((mask >> block & 1U) != 0) {
            blocks.push_back(block);
        }
    }
    return blocks;
}

// The common start of event and state lines, which lets a line be matched to its reader.
Json ReaderStart(const sim::VirtualReader& reader) {
    Json line;
    line["reader"] = protocol::SerialText(reader.serial);
    line["machine"] = reader.machineNo;
    return line;
}

std::string MacText(const sim::MacBytes& mac) {
    std::string text;
    for (const std::uint8_t byte : mac) {
        const std::array<std::uint8_t, 1> one{byte};
        // The dash goes before each byte but the first, so 00 11 22 starts as 00-11-22. BytesToHex
        // takes a range, hence the array of one.
        text += (text.empty() ? "" : "-") + core::BytesToHex(one);
    }
    return text;
}

}  // namespace

const char* NetCommandName(sim::NetCommand command) {
    return protocol::RowOf(sim::CodeOf(command)).kind.data();
}

const char* NetReasonName(sim::NetIgnoredBecause reason) {
    switch (reason) {
        case sim::NetIgnoredBecause::None: return "none";
        case sim::NetIgnoredBecause::TooShort: return "short";
        case sim::NetIgnoredBecause::WriteGuard: return "write-guard";
        case sim::NetIgnoredBecause::HostRepeat: return "host-repeat";
    }
    return "unknown";
}

DeviceJson NetJson(const sim::VirtualReader& reader) {
    namespace bit = protocol::reportedParam;
    Json net;
    const bool old = reader.model == sim::ReaderModel::Old;
    net["model"] = old ? "old" : "gateway";
    net["ip"] = reader.address.Text();
    net["mask"] = reader.mask.Text();
    net["host"] = reader.targetHost.Text();
    // An old model's object ends here with five keys. Whoever reads the JSON must not expect the
    // gateway, port or flag keys without looking at "model".
    if (old) {
        net["beep"] = (reader.paramBits & bit::kBeepOnSwipe) != 0;
        return net;
    }
    net["host-mac"] = MacText(reader.targetHostMac);
    // The two automatic-MAC bits are in searchFlags, while the beep, DHCP, card-leave and resend
    // bits are in paramBits. The masks are not interchangeable between the two.
    net["host-mac-auto"] = (reader.searchFlags & bit::kHostMacAuto) != 0;
    net["gateway"] = reader.gateway.Text();
    net["gateway-mac"] = MacText(reader.gatewayMac);
    net["gateway-mac-auto"] = (reader.searchFlags & bit::kGatewayMacAuto) != 0;
    net["port"] = reader.port;
    net["beep"] = (reader.paramBits & bit::kBeepOnSwipe) != 0;
    net["dhcp"] = (reader.paramBits & bit::kDhcp) != 0;
    net["card-leave"] = (reader.paramBits & bit::kCardLeaveReport) != 0;
    // Shifted first, then cut to three bits, so the value runs from 0 to 7: bits 101 in the field
    // give 5.
    net["resend"] = reader.paramBits >> bit::kResendShift & 7U;
    // The raw values go out beside the decoded ones, so bits that have no key of their own can
    // still be seen.
    net["params"] = reader.paramBits;
    net["flags"] = reader.searchFlags;
    return net;
}

std::optional<DeviceJson> NetEventLine(const sim::VirtualReader& reader,
                                       const sim::NetEvent& event) {
    // A datagram that did not concern this reader gives no line, which keeps one command from
    // printing a line for each reader that merely heard it.
    switch (event.outcome) {
        case sim::NetOutcome::NotForReader:
        case sim::NetOutcome::Unaddressed: return std::nullopt;
        case sim::NetOutcome::Applied:
        case sim::NetOutcome::Ignored: break;
    }
    // The dereferences below rely on this check.
    if (!event.command) {
        return std::nullopt;
    }
    Json line = ReaderStart(reader);
    line["command"] = NetCommandName(*event.command);
    if (event.outcome == sim::NetOutcome::Ignored) {
        line["ignored"] = NetReasonName(event.reason);
        line["detail"] = event.detail;
        return line;
    }
    // The full set of parameters is printed, not only those the command changed.
    line["net"] = NetJson(reader);
    return line;
}

const char* CommandName(DeviceCommand command) {
    return protocol::RowOf(sim::CodeOf(command)).kind.data();
}

// Names the outcome in words; EventLine prints it beside the number from StatusOf.
const char* OutcomeName(sim::CardOutcome outcome) {
    switch (outcome) {
        case sim::CardOutcome::Done: return "done";
        case sim::CardOutcome::ReadBackDiffers: return "read-back-differs";
        case sim::CardOutcome::PasswordModeOff: return "password-mode-off";
        case sim::CardOutcome::NeedsPassword: return "needs-password";
        case sim::CardOutcome::NoCard: return "no-card";
        case sim::CardOutcome::OtherCard: return "other-card";
        case sim::CardOutcome::WrongPassword: return "wrong-password";
    }
    return "unknown";
}

// No card gives null, so the key is still there in the lines that use it.
DeviceJson CardJson(const std::optional<sim::VirtualCard>& card) {
    if (!card) {
        return nullptr;
    }
    Json line;
    line["type"] = sim::CardTypeName(card->type);
    line["number"] = core::BytesToHex(sim::CardNumberOf(*card));
    line["divider"] = sim::DividerRatio(*card);
    line["password-mode"] = sim::PasswordMode(*card);
    Json page0 = Json::array();
    for (const sim::Block& block : card->page0) {
        page0.push_back(core::BytesToHex(block));
    }
    line["page0"] = page0;
    Json page1 = Json::array();
    // The number of page 1 blocks depends on the card type, so only those the type has are
    // printed, while page 0 is printed whole.
    for (std::size_t i = 0; i < sim::Page1BlockCount(card->type); ++i) {
        page1.push_back(core::BytesToHex(card->page1[i]));
    }
    line["page1"] = page1;
    // Bit n stands for block n. The last block is included in the range, hence the - 1.
    line["locked"] = BlockNumbers(card->locked, 0, sim::kPage0Blocks - 1);
    return line;
}

DeviceJson ReadSettingJson(const std::optional<sim::ReadSetting>& setting) {
    if (!setting) {
        return nullptr;
    }
    Json line;
    line["page0"] = BlockNumbers(setting->page0, 0, sim::kPage0Blocks - 1);
    // Page 1 is numbered from 1 here, so bit 0 of its mask is not listed.
    line["page1"] = BlockNumbers(setting->page1, 1, sim::kMaxPage1Blocks);
    line["password"] = core::BytesToHex(setting->password);
    line["use-password"] = setting->usePassword;
    return line;
}

// Kept apart from NetReasonName because the enums differ, though "none", "short" and "write-guard"
// are spelled alike in both.
const char* ReasonName(sim::IgnoredBecause reason) {
    switch (reason) {
        case sim::IgnoredBecause::None: return "none";
        case sim::IgnoredBecause::TooShort: return "short";
        case sim::IgnoredBecause::WriteGuard: return "write-guard";
        case sim::IgnoredBecause::CheckByte: return "check-byte";
        case sim::IgnoredBecause::Layout: return "layout";
        case sim::IgnoredBecause::RelayAction: return "relay-action";
        case sim::IgnoredBecause::ClockValue: return "clock-value";
    }
    return "unknown";
}

std::optional<DeviceJson> EventLine(const sim::VirtualReader& reader, const DeviceState& state,
                                    const sim::DeviceEvent& event, sim::LocalSeconds now) {
    // The outcomes that give no line are sorted out first; a new outcome has to be placed in one
    // of the two groups.
    switch (event.outcome) {
        case sim::Outcome::UnknownCode:
        case sim::Outcome::Unaddressed:
        case sim::Outcome::OtherMachine: return std::nullopt;
        case sim::Outcome::Applied:
        case sim::Outcome::Ignored: break;
    }
    if (!event.command) {
        return std::nullopt;
    }
    Json line = ReaderStart(reader);
    line["command"] = CommandName(*event.command);
    // An ignored command returns before the state is looked at, so its line holds the reason and
    // detail but no state that could pass for an effect.
    if (event.outcome == sim::Outcome::Ignored) {
        line["ignored"] = ReasonName(event.reason);
        line["detail"] = event.detail;
        return line;
    }
    switch (*event.command) {
        case DeviceCommand::Beep: line["buzzer"] = BuzzerJson(state); break;
        // Only the relays in the event's mask are listed, whereas StateLine asks for all of them.
        case DeviceCommand::Relay: line["relays"] = RelaysJson(state, event.relays); break;
        case DeviceCommand::ShowText:
        case DeviceCommand::ShowTextLegacy:
            line["display"] = DisplayJson(reader, state);
            // A text can come with a sound, and then the line shows the buzzer too. Without one
            // the key is left out rather than set to null.
            if (state.display.sound != protocol::kNoSound) {
                line["buzzer"] = BuzzerJson(state);
            }
            break;
        case DeviceCommand::StandbyTexts: line["standby"] = StandbyJson(state); break;
        case DeviceCommand::SetClock: line["clock"] = ClockJson(state, now); break;
        case DeviceCommand::AdminPassword: line["password"] = PasswordJson(state); break;
        case DeviceCommand::ReadClock:
            line["clock"] = ClockJson(state, now);
            line["sequence"] = state.sequence;
            line["answer"] = core::BytesToHex(event.answer);
            break;
        case DeviceCommand::SetReadBlocks:
            line["read-setting"] = ReadSettingJson(state.readSetting);
            line["answer"] = core::BytesToHex(event.answer);
            break;
        case DeviceCommand::WriteConfig:
        case DeviceCommand::ReadBlocks:
        case DeviceCommand::WriteBlocks:
        case DeviceCommand::ChangeCardPassword:
            // Status and outcome appear only when the event has a card outcome; the card, null if
            // there is none, and the answer are written either way.
            if (event.card) {
                line["status"] = sim::StatusOf(*event.card);
                line["outcome"] = OutcomeName(*event.card);
            }
            line["card"] = CardJson(state.card);
            line["answer"] = core::BytesToHex(event.answer);
            break;
    }
    return line;
}

const char* ReportKindName(sim::ReportKind kind) {
    switch (kind) {
        case sim::ReportKind::PowerUp: return "power-up";
        case sim::ReportKind::Swipe: return "swipe";
        case sim::ReportKind::Keypad: return "keypad";
        case sim::ReportKind::CardLeave: return "card-leave";
        case sim::ReportKind::Blocks: return "blocks";
        case sim::ReportKind::Sectors: return "sectors";
        case sim::ReportKind::AreaRead: return "area-read";
        case sim::ReportKind::AreaUpdate: return "area-update";
        case sim::ReportKind::Clock: return "clock";
    }
    return "unknown";
}

std::string CardText(std::uint32_t card) {
    // The highest byte goes first and leading zeros stay, so 0x0012ABCD becomes 0012ABCD, eight
    // digits for any number.
    const std::array<std::uint8_t, 4> bytes{
        static_cast<std::uint8_t>(card >> 24), static_cast<std::uint8_t>(card >> 16),
        static_cast<std::uint8_t>(card >> 8), static_cast<std::uint8_t>(card)};
    return core::BytesToHex(bytes, core::HexCase::Upper);
}

DeviceJson StateLine(const sim::VirtualReader& reader, const DeviceState& state,
                     sim::LocalSeconds now, const sim::ReportCounts& reports,
                     std::optional<std::uint32_t> swiped) {
    Json inner = ReaderStart(reader);
    inner["display"] = DisplayJson(reader, state);
    inner["buzzer"] = BuzzerJson(state);
    // The mask covers up to eight relays; RelaysJson stops at kRelayCount.
    inner["relays"] = RelaysJson(state, 0xFFU);
    inner["standby"] = StandbyJson(state);
    inner["clock"] = ClockJson(state, now);
    inner["password"] = PasswordJson(state);
    inner["sequence"] = state.sequence;
    inner["read-setting"] = ReadSettingJson(state.readSetting);
    inner["card"] = CardJson(state.card);
    Json counts;
    counts["sent"] = reports.sent;
    counts["acknowledged"] = reports.acknowledged;
    inner["reports"] = counts;
    // Tests whether a value is present, not whether it is zero: card 0 prints as 00000000, and
    // only an absent one as null.
    inner["swiped"] = swiped ? Json(CardText(*swiped)) : Json();
    inner["net"] = NetJson(reader);
    Json line;
    // Everything is put under one "state" key, which tells this line from an event line, where
    // "reader" and "command" stand at the top level.
    line["state"] = inner;
    return line;
}

}  // namespace t55::simtool
