// The JSON lines of what the site's readers were told.
#include "tools/t55sim/DeviceJson.h"

#include "core/HexText.h"
#include "protocol/Discovery.h"

namespace t55::simtool {
namespace {

using sim::DeviceCommand;
using sim::DeviceState;
using Json = DeviceJson;

int DisplayNumber(protocol::DisplayKind kind) {
    switch (kind) {
        case protocol::DisplayKind::TwoLine: return 2;
        case protocol::DisplayKind::FourLine: return 4;
    }
    return 0;
}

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

Json DisplayJson(const sim::VirtualReader& reader, const DeviceState& state) {
    Json display;
    display["kind"] = DisplayNumber(reader.display);
    display["text"] = state.display.text;
    display["sound"] = state.display.sound;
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
    Json relays = Json::array();
    for (std::size_t i = 0; i < sim::kRelayCount; ++i) {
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

Json ReaderStart(const sim::VirtualReader& reader) {
    Json line;
    line["reader"] = protocol::SerialText(reader.serial);
    line["machine"] = reader.machineNo;
    return line;
}

}  // namespace

const char* CommandName(DeviceCommand command) {
    switch (command) {
        case DeviceCommand::Beep: return "beep";
        case DeviceCommand::Relay: return "relay";
        case DeviceCommand::ShowText: return "show-text";
        case DeviceCommand::ShowTextLegacy: return "show-text-legacy";
        case DeviceCommand::StandbyTexts: return "standby-texts";
        case DeviceCommand::SetClock: return "set-clock";
        case DeviceCommand::AdminPassword: return "admin-password";
        case DeviceCommand::ReadClock: return "read-clock";
    }
    return "unknown";
}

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
    if (event.outcome == sim::Outcome::Ignored) {
        line["ignored"] = ReasonName(event.reason);
        line["detail"] = event.detail;
        return line;
    }
    switch (*event.command) {
        case DeviceCommand::Beep: line["buzzer"] = BuzzerJson(state); break;
        case DeviceCommand::Relay: line["relays"] = RelaysJson(state, event.relays); break;
        case DeviceCommand::ShowText:
        case DeviceCommand::ShowTextLegacy:
            line["display"] = DisplayJson(reader, state);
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
    }
    return line;
}

DeviceJson StateLine(const sim::VirtualReader& reader, const DeviceState& state,
                     sim::LocalSeconds now) {
    Json inner = ReaderStart(reader);
    inner["display"] = DisplayJson(reader, state);
    inner["buzzer"] = BuzzerJson(state);
    inner["relays"] = RelaysJson(state, 0xFFU);
    inner["standby"] = StandbyJson(state);
    inner["clock"] = ClockJson(state, now);
    inner["password"] = PasswordJson(state);
    inner["sequence"] = state.sequence;
    Json line;
    line["state"] = inner;
    return line;
}

}  // namespace t55::simtool
