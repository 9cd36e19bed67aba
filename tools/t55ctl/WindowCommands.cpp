// t55ctl encode and send for the main window's commands: the table of them, the reader commands
// built here and the card commands (CardCommands), and the send destination.
#include "tools/t55ctl/WindowCommands.h"

#include <algorithm>
#include <array>
#include <optional>
#include <ostream>

#include "core/HexText.h"
#include "core/Validation.h"
#include "protocol/ConsoleState.h"
#include "protocol/Requests.h"
#include "tools/common/CommandArgs.h"
#include "tools/t55ctl/CardCommands.h"
#include "tools/t55ctl/FieldOptions.h"
#include "tools/t55ctl/NetCommands.h"
#include "tools/t55ctl/SendOnce.h"
#include "tools/t55ctl/T55x7Commands.h"
#include "tools/t55ctl/WindowInputs.h"

namespace t55::ctl {
namespace {

using namespace t55::tools;
namespace startText = protocol::startText;

struct WindowCommand {
    std::string_view name;
    OptionNames options{};  // its own, each with a value
    OptionNames flags{};
    bool guarded = false;    // carries WriteGuard, so it takes --write-guard
    bool broadcasts = true;  // false: always sent to the octets' address
    Build build;
    // The options behind a refusal that names no field: the block selection.
    std::string_view blocks{};
};

// A list position as the window's lists give it: 0 to `last`, or -1 for no selected entry.
int ListPosition(const ParsedArgs& parsed, std::string_view name, int start, unsigned last,
                 std::string_view meaning) {
    const auto text = parsed.Option(name);
    if (!text) {
        return start;
    }
    if (*text == "-1") {
        return -1;
    }
    if (const auto value = ParseDecimal(*text, last)) {
        return static_cast<int>(*value);
    }
    throw UsageError{"--" + std::string(name) + " takes " + std::string(meaning) + ", not " +
                     Quoted(*text)};
}

constexpr std::string_view kSoundMeaning =
    "the position in the sound list, 0 to 11, or -1 for no selected entry";
constexpr std::string_view kRelayMeaning =
    "the position in the relay list: 0 for all relays, 1 to 8 for one relay, -1 for no "
    "selected entry";

int SoundPosition(const ParsedArgs& parsed) {
    return ListPosition(parsed, "sound", startText::kSoundPosition, 11, kSoundMeaning);
}

Build Relay(protocol::RelayAction action) {
    return [action](const ParsedArgs& parsed, const core::Addressing& addressing, Keys&) {
        const int relay =
            ListPosition(parsed, "relay", startText::kRelayPosition, 8, kRelayMeaning);
        return protocol::RelayRequest(addressing, action, relay,
                                      Text(parsed, "time", startText::kRelayTime));
    };
}

Build ShowText(protocol::TextLayout layout) {
    return [layout](const ParsedArgs& parsed, const core::Addressing& addressing, Keys&) {
        if (parsed.Option("sound") && parsed.Flag("no-sound")) {
            throw UsageError{"--sound and --no-sound exclude each other"};
        }
        const int sound = SoundPosition(parsed);
        return protocol::ShowTextRequest(addressing, layout, !parsed.Flag("no-sound"), sound,
                                         Text(parsed, "text", startText::kDisplayText));
    };
}

Build Standby(protocol::DisplayKind kind, std::string_view standbyStart) {
    return [kind, standbyStart](const ParsedArgs& parsed, const core::Addressing& addressing,
                                Keys& keys) {
        const protocol::WriteGuard guard = keys.Guard();
        return protocol::StandbyTextsRequest(addressing, kind,
                                             Text(parsed, "power-on", startText::kPowerOnText),
                                             Text(parsed, "standby", standbyStart), guard);
    };
}

const std::vector<WindowCommand>& Table() {
    static const std::vector<WindowCommand> commands = [] {
        std::vector<WindowCommand> list{
            {.name = "beep",
             .options = {"sound"},
             .build =
                 [](const ParsedArgs& parsed, const core::Addressing& addressing, Keys&) {
                     return protocol::BeepRequest(addressing, SoundPosition(parsed));
                 }},
            {.name = "relay-open",
             .options = {"relay", "time"},
             .build = Relay(protocol::RelayAction::Open)},
            {.name = "relay-close",
             .options = {"relay", "time"},
             .build = Relay(protocol::RelayAction::Close)},
            {.name = "text2",
             .options = {"text", "sound"},
             .flags = {"no-sound"},
             .build = ShowText(protocol::TextLayout::TwoLine)},
            {.name = "text4",
             .options = {"text", "sound"},
             .flags = {"no-sound"},
             .build = ShowText(protocol::TextLayout::FourLine)},
            {.name = "text4-legacy",
             .options = {"text", "sound"},
             .flags = {"no-sound"},
             .build = ShowText(protocol::TextLayout::FourLineLegacy)},
            {.name = "standby2",
             .options = {"power-on", "standby"},
             .guarded = true,
             .build = Standby(protocol::DisplayKind::TwoLine, startText::kStandbyText2)},
            {.name = "standby4",
             .options = {"power-on", "standby"},
             .guarded = true,
             .build = Standby(protocol::DisplayKind::FourLine, startText::kStandbyText4)},
            {.name = "read-clock",
             .broadcasts = false,
             .build = [](const ParsedArgs&, const core::Addressing& addressing,
                         Keys&) { return protocol::ReadClockRequest(addressing); }},
            {.name = "set-clock",
             .options = {"year", "month", "day", "hour", "minute", "second"},
             .guarded = true,
             .build =
                 [](const ParsedArgs& parsed, const core::Addressing& addressing, Keys& keys) {
                     const auto field = [&parsed](std::string_view name) {
                         return Text(parsed, name, startText::kClockField);
                     };
                     const core::ClockTexts clock{field("year"), field("month"),  field("day"),
                                                  field("hour"), field("minute"), field("second")};
                     const protocol::WriteGuard guard = keys.Guard();
                     return protocol::SetClockRequest(addressing, clock, guard);
                 }},
            {.name = "admin-password",
             .options = {"password"},
             .guarded = true,
             .build =
                 [](const ParsedArgs& parsed, const core::Addressing& addressing, Keys& keys) {
                     const protocol::WriteGuard guard = keys.Guard();
                     const auto given = parsed.Option("password");
                     const std::string password = given ? *given : keys.AdminPassword();
                     return protocol::AdminPasswordRequest(addressing, password, guard);
                 }},
            // The card panel's buttons and the block dialog.
            {.name = "set-read-blocks",
             .options = {"password", "page0", "page1"},
             .flags = {"use-password"},
             .guarded = true,
             .build = SetReadBlocks},
            {.name = "read-blocks",
             .options = {"card", "password", "page0", "page1"},
             .build = ReadBlocks,
             .blocks = "--page0, --page1"},
            {.name = "write-blocks",
             .options = {"card", "password", "page0", "data"},
             .guarded = true,
             .build = WriteBlocks,
             .blocks = "--page0"},
            {.name = "write-config",
             .options = {"card", "password", "config", "initial-password"},
             .guarded = true,
             .build = WriteConfig},
            {.name = "change-card-password",
             .options = {"card", "old", "new"},
             .guarded = true,
             .build = ChangeCardPassword},
        };
        std::sort(list.begin(), list.end(),
                  [](const WindowCommand& a, const WindowCommand& b) { return a.name < b.name; });
        return list;
    }();
    return commands;
}

const WindowCommand* Find(std::string_view name) {
    const auto& commands = Table();
    const auto found = std::find_if(commands.begin(), commands.end(),
                                    [name](const WindowCommand& c) { return c.name == name; });
    return found == commands.end() ? nullptr : &*found;
}

std::string Names() {
    std::string names;
    for (const std::string_view name : WindowCommandNames()) {
        names += names.empty() ? "" : ", ";
        names += name;
    }
    return names;
}

// send's destination and ports, into the addressing the checks read.
Ports SendTarget(const ParsedArgs& parsed, const WindowCommand& command,
                 core::Addressing& addressing) {
    const auto to = parsed.Option("to");
    const bool broadcast = parsed.Flag("broadcast");
    if (to && broadcast) {
        throw UsageError{"send takes --to or --broadcast, not both"};
    }
    if (broadcast && !command.broadcasts) {
        throw UsageError{std::string(command.name) +
                         " never broadcasts: the window always sends it to the address of the "
                         "four octets; give --to A.B.C.D"};
    }
    if (!to && !broadcast) {
        throw UsageError{"send " + std::string(command.name) +
                         " needs a destination: --to A.B.C.D" +
                         (command.broadcasts ? " or --broadcast" : "")};
    }
    if (to) {
        addressing.octets = OctetTextsOption("to", *to);
    }
    addressing.broadcast = broadcast;
    return PortOptions(parsed);
}

}  // namespace

const std::vector<std::string_view>& WindowCommandNames() {
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> list(NetCommandNames());
        for (const WindowCommand& command : Table()) {
            list.push_back(command.name);
        }
        std::sort(list.begin(), list.end());
        return list;
    }();
    return names;
}

bool IsWindowCommand(std::string_view name) {
    return Find(name) != nullptr || IsNetCommand(name);
}

int RunWindowCommand(Delivery delivery, const std::vector<std::string>& args, std::ostream& out,
                     std::ostream& err, const DatagramSink& sink) {
    const bool sending = delivery == Delivery::Send;
    const std::string verb = args.empty() ? std::string() : args[0];
    if (args.size() < 2) {
        throw UsageError{verb + " needs the name of a command (" + Names() + ")"};
    }
    if (IsNetCommand(args[1])) {
        return RunNetCommand(delivery, args, out, err, sink);
    }
    const WindowCommand* command = Find(args[1]);
    if (command == nullptr) {
        throw UsageError{"unknown command " + Quoted(args[1]) + " for " + verb + " (" + Names() +
                         ")"};
    }
    OptionNames known = command->options;
    OptionNames flags = command->flags;
    known.insert("machine");
    if (command->guarded) {
        known.insert("write-guard");
    }
    if (sending) {
        known.insert({"to", "port", "dest-port"});
        flags.insert("broadcast");
    }
    const ParsedArgs parsed = ParseArgs(args, 2, known, {{}, flags});
    if (!parsed.positional.empty()) {
        throw UsageError{verb + " " + std::string(command->name) + " takes no arguments, not " +
                         Quoted(parsed.positional.front())};
    }

    // encode keeps the window's start octets, which only the checks read.
    core::Addressing addressing;
    addressing.machine = Text(parsed, "machine", startText::kMachine);
    const Ports ports = sending ? SendTarget(parsed, *command, addressing) : Ports{};

    std::optional<protocol::WriteGuard> guard;
    if (const auto text = parsed.Option("write-guard")) {
        guard = ParseWriteGuardOption(*text);
    }
    Keys keys(guard, err);

    protocol::Request request;
    if (const auto failed = TryBuild(
            request, [&] { return command->build(parsed, addressing, keys); }, err)) {
        return *failed;
    }
    if (request.refused) {
        err << "t55ctl: " << RefusalText(*request.refused, command->blocks) << '\n';
        return kExitRefused;
    }
    if (!sending) {
        out << core::BytesToHex(request.outgoing.bytes, core::HexCase::Lower) << '\n';
        out.flush();
        return kExitOk;
    }
    return sink ? sink(request.outgoing, ports, out, err)
                : SendOnce(request.outgoing, ports, out, err);
}

int Send(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() > 1 && args[1] == "clone-em4100") {
        return CloneEm4100(args, out, err);
    }
    return RunWindowCommand(Delivery::Send, args, out, err);
}

}  // namespace t55::ctl
