// t55ctl encode and send for the main window's reader commands and its card panel's commands.
#include "tools/t55ctl/WindowCommands.h"

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <utility>

#include "core/CardChecks.h"
#include "core/HexText.h"
#include "core/Ipv4Address.h"
#include "core/Validation.h"
#include "net/SocketOptions.h"
#include "protocol/CardRequests.h"
#include "protocol/ConsoleState.h"
#include "protocol/Requests.h"
#include "settings/KeySettings.h"
#include "tools/common/CommandArgs.h"
#include "tools/t55ctl/NetCommands.h"
#include "tools/t55ctl/Search.h"
#include "tools/t55ctl/UdpSend.h"

namespace t55::ctl {
namespace {

using namespace t55::tools;
namespace startText = protocol::startText;

// Where the keys come from: --write-guard when given, else the settings file, which is read at
// most once and only when the command needs a value from it.
class Keys {
public:
    explicit Keys(std::optional<protocol::WriteGuard> given) : given_(given) {}

    protocol::WriteGuard Guard() { return given_ ? *given_ : File().writeGuard; }
    std::string AdminPassword() { return File().adminPassword; }
    // The start text of the card password fields.
    std::string CardPassword() { return File().cardPassword; }

private:
    const settings::KeySettings& File() {
        if (!file_) {
            file_ = settings::LoadKeySettings();
        }
        return *file_;
    }

    std::optional<protocol::WriteGuard> given_;
    std::optional<settings::KeySettings> file_;
};

using Build =
    std::function<protocol::Request(const ParsedArgs&, const core::Addressing&, Keys& keys)>;

// A field the window's checks name, and the option that gives its text.
using FieldOption = std::pair<std::string_view, std::string_view>;

// The main window's fields.
constexpr std::array<FieldOption, 7> kReaderFields{{
    {"Edit2", "--machine"},
    {"Edit3", "--to, part 1"},
    {"Edit4", "--to, part 2"},
    {"Edit5", "--to, part 3"},
    {"Edit6", "--to, part 4"},
    {"Edit7", "--time"},
    {"Edit13", "--password"},
}};

// The card panel's fields and the main window's addressing line.
constexpr std::array<FieldOption, 12> kCardPanelFields{{
    {"Edit1", "--card"},
    {"Edit16", "--password"},
    {"Edit14", "--old"},
    {"Edit15", "--new"},
    {"Edit17", "--config"},
    {"Edit18", "--initial-password"},
    {"Memo1", "--data"},
    {"Edit2", "--machine"},
    {"Edit3", "--to, part 1"},
    {"Edit4", "--to, part 2"},
    {"Edit5", "--to, part 3"},
    {"Edit6", "--to, part 4"},
}};

// The block dialog, whose Edit1 is the password, then the main window's addressing line.
constexpr std::array<FieldOption, 6> kBlockDialogFields{{
    {"Edit1", "--password"},
    {"Edit2", "--machine"},
    {"Edit3", "--to, part 1"},
    {"Edit4", "--to, part 2"},
    {"Edit5", "--to, part 3"},
    {"Edit6", "--to, part 4"},
}};

struct WindowCommand {
    std::string_view name;
    OptionNames options{};  // its own, each with a value
    OptionNames flags{};
    bool guarded = false;    // carries WriteGuard, so it takes --write-guard
    bool broadcasts = true;  // false: always sent to the octets' address
    Build build;
    std::span<const FieldOption> fields = kReaderFields;
    // The options behind a refusal that names no field: the block selection.
    std::string_view blocks{};
};

std::string Text(const ParsedArgs& parsed, std::string_view name, std::string_view start) {
    return parsed.Option(name).value_or(std::string(start));
}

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

// A LIST of block numbers: decimal numbers from `first` to `last` joined by ",", repeats
// counting once; an empty text or no option at all ticks no box.
template <std::size_t N>
std::array<bool, N> BlockList(const ParsedArgs& parsed, std::string_view name, unsigned first,
                              std::string_view page) {
    std::array<bool, N> ticked{};
    const auto given = parsed.Option(name);
    if (!given || given->empty()) {
        return ticked;
    }
    const std::string_view text = *given;
    const unsigned last = first + static_cast<unsigned>(N) - 1;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        const std::string_view item = text.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        const auto block = ParseDecimal(item, last);
        if (!block || *block < first) {
            throw UsageError{"--" + std::string(name) + " takes " + std::string(page) +
                             " block numbers from " + std::to_string(first) + " to " +
                             std::to_string(last) + " joined by \",\" (as in " +
                             std::to_string(first) + "," + std::to_string(last) +
                             "), or an empty text for none, not " + Quoted(text)};
        }
        ticked[*block - first] = true;
        if (comma == std::string_view::npos) {
            return ticked;
        }
        start = comma + 1;
    }
}

std::array<bool, 8> Page0(const ParsedArgs& parsed) {
    return BlockList<8>(parsed, "page0", 0, "page-0");
}
std::array<bool, 4> Page1(const ParsedArgs& parsed) {
    return BlockList<4>(parsed, "page1", 1, "page-1");
}

// The card panel with the given options: --card ticks CheckBox17 with that text, --password
// (for the commands that take it) CheckBox3 with its text; the other fields keep the window's
// start texts. A password field whose box stays unticked is never read, so neither is the
// settings file for it.
core::CardPanelTexts CardPanel(const ParsedArgs& parsed) {
    core::CardPanelTexts panel;
    panel.cardNumber = startText::kCardNumber;
    if (const auto card = parsed.Option("card")) {
        panel.onlyCard = true;
        panel.cardNumber = *card;
    }
    if (const auto password = parsed.Option("password")) {
        panel.withPassword = true;
        panel.password = *password;
    }
    panel.configuration = startText::kConfiguration;
    panel.data = startText::kBlockData;
    return panel;
}

// A card password option, else the card password fields' start text from the settings file.
std::string CardPasswordText(const ParsedArgs& parsed, std::string_view name, Keys& keys) {
    const auto given = parsed.Option(name);
    return given ? *given : keys.CardPassword();
}

// The block-selection dialog's button: its texts first, so that a LIST that is off is a usage
// error before the settings file is read.
protocol::Request SetReadBlocks(const ParsedArgs& parsed, const core::Addressing& addressing,
                                Keys& keys) {
    core::BlockChoiceTexts choice;
    choice.usePassword = parsed.Flag("use-password");
    choice.page0 = Page0(parsed);
    choice.page1 = Page1(parsed);
    const protocol::WriteGuard guard = keys.Guard();
    choice.password = CardPasswordText(parsed, "password", keys);
    return protocol::SetReadBlocksRequest(addressing, choice, guard);
}

protocol::Request ReadBlocks(const ParsedArgs& parsed, const core::Addressing& addressing, Keys&) {
    core::CardPanelTexts panel = CardPanel(parsed);
    panel.page0 = Page0(parsed);
    panel.page1 = Page1(parsed);
    return protocol::ReadBlocksRequest(addressing, panel);
}

protocol::Request WriteBlocks(const ParsedArgs& parsed, const core::Addressing& addressing,
                              Keys& keys) {
    core::CardPanelTexts panel = CardPanel(parsed);
    panel.page0 = Page0(parsed);
    panel.page0[0] = false;  // the write button unticks block 0 before its checks
    panel.data = Text(parsed, "data", startText::kBlockData);
    const protocol::WriteGuard guard = keys.Guard();
    return protocol::WriteBlocksRequest(addressing, panel, guard);
}

protocol::Request WriteConfig(const ParsedArgs& parsed, const core::Addressing& addressing,
                              Keys& keys) {
    core::CardPanelTexts panel = CardPanel(parsed);
    panel.configuration = Text(parsed, "config", startText::kConfiguration);
    if (const auto initial = parsed.Option("initial-password")) {
        panel.withInitialPassword = true;
        panel.initialPassword = *initial;
    }
    const protocol::WriteGuard guard = keys.Guard();
    return protocol::WriteConfigRequest(addressing, panel, guard);
}

protocol::Request ChangeCardPassword(const ParsedArgs& parsed, const core::Addressing& addressing,
                                     Keys& keys) {
    core::CardPanelTexts panel = CardPanel(parsed);
    const protocol::WriteGuard guard = keys.Guard();
    panel.oldPassword = CardPasswordText(parsed, "old", keys);
    panel.newPassword = CardPasswordText(parsed, "new", keys);
    return protocol::ChangeCardPasswordRequest(addressing, panel, guard);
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
             .build = SetReadBlocks,
             .fields = kBlockDialogFields},
            {.name = "read-blocks",
             .options = {"card", "password", "page0", "page1"},
             .build = ReadBlocks,
             .fields = kCardPanelFields,
             .blocks = "--page0, --page1"},
            {.name = "write-blocks",
             .options = {"card", "password", "page0", "data"},
             .guarded = true,
             .build = WriteBlocks,
             .fields = kCardPanelFields,
             .blocks = "--page0"},
            {.name = "write-config",
             .options = {"card", "password", "config", "initial-password"},
             .guarded = true,
             .build = WriteConfig,
             .fields = kCardPanelFields},
            {.name = "change-card-password",
             .options = {"card", "old", "new"},
             .guarded = true,
             .build = ChangeCardPassword,
             .fields = kCardPanelFields},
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

// The parts of --to: four texts joined by ".", each checked later like an octet edit.
std::array<std::string, 4> Octets(const std::string& text) {
    std::array<std::string, 4> octets;
    std::size_t start = 0;
    for (std::size_t i = 0; i < octets.size(); ++i) {
        const std::size_t dot = text.find('.', start);
        const bool last = i + 1 == octets.size();
        if (last != (dot == std::string::npos)) {
            throw UsageError{"--to takes an address of four parts joined by \".\" (A.B.C.D), not " +
                             Quoted(text)};
        }
        octets[i] = text.substr(start, last ? std::string::npos : dot - start);
        start = dot + 1;
    }
    return octets;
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
        addressing.octets = Octets(*to);
    }
    addressing.broadcast = broadcast;
    Ports ports;
    if (const auto port = parsed.Option("port")) {
        ports.local = ParseU16Option("port", *port);
    }
    if (const auto port = parsed.Option("dest-port")) {
        ports.destination = ParseU16Option("dest-port", *port);
        if (ports.destination == 0) {
            throw UsageError{"--dest-port takes a number from 1 to 65535, not " + Quoted(*port)};
        }
    }
    return ports;
}

// The option that gave the refused text, so that the operator knows which to change.
std::string Refusal(const core::CheckFailure& failure, const WindowCommand& command) {
    if (failure.field.empty() && !command.blocks.empty()) {
        return failure.message + " (" + std::string(command.blocks) + ")";
    }
    for (const auto& [field, option] : command.fields) {
        if (failure.field == field) {
            return failure.message + " (" + std::string(option) + ")";
        }
    }
    return failure.message;
}

std::string PortTaken(std::uint16_t port, std::string_view option) {
    return "port " + std::to_string(port) +
           " is taken: another program, such as a running t55console, holds it. Close that "
           "program first, or give another " +
           std::string(option) + " (0 lets the system choose a free one).";
}

}  // namespace

int SendOnce(const protocol::Outgoing& outgoing, Ports ports, std::ostream& out,
             std::ostream& err) {
    const std::string hex = core::BytesToHex(outgoing.bytes, core::HexCase::Lower);
    const auto address =
        core::Ipv4Address::Parse(outgoing.address.c_str(), core::LeadingZeros::Refused);
    if (!address) {
        err << "t55ctl: cannot send to " << Quoted(outgoing.address) << ": not an IPv4 address\n";
        return kExitNetwork;
    }
    const net::OpenedSocket opened = net::OpenUdpSocket(0, ports.local, std::string());
    if (opened.failure == net::BindFailure::AddressInUse) {
        err << "t55ctl: " << PortTaken(ports.local, ports.localOption) << '\n';
        return kExitNetwork;
    }
    if (opened.failure != net::BindFailure::None) {
        err << "t55ctl: cannot open a UDP socket on 0.0.0.0:" << ports.local << ": "
            << opened.message << '\n';
        return kExitNetwork;
    }
    const SocketGuard socket(opened.descriptor);
    if (const int error =
            SendTo(socket.Fd(), outgoing.bytes, address->Value(), ports.destination)) {
        err << "t55ctl: cannot send the datagram " << hex << " to " << outgoing.address << ':'
            << ports.destination << ": "
            << SendFailureText(error, outgoing.address == core::kBroadcastAddress) << '\n';
        return kExitNetwork;
    }
    out << "sent " << outgoing.bytes.size() << " bytes to " << outgoing.address << ':'
        << ports.destination << ": " << hex << '\n';
    out.flush();
    return kExitOk;
}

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
                     std::ostream& err) {
    const bool sending = delivery == Delivery::Send;
    const std::string verb = args.empty() ? std::string() : args[0];
    if (args.size() < 2) {
        throw UsageError{verb + " needs the name of a command (" + Names() + ")"};
    }
    if (IsNetCommand(args[1])) {
        return RunNetCommand(delivery, args, out, err);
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
    Keys keys(guard);

    protocol::Request request;
    if (const auto failed = TryBuild(
            request, [&] { return command->build(parsed, addressing, keys); }, err)) {
        return *failed;
    }
    if (request.refused) {
        err << "t55ctl: " << Refusal(*request.refused, *command) << '\n';
        return kExitRefused;
    }
    if (!sending) {
        out << core::BytesToHex(request.outgoing.bytes, core::HexCase::Lower) << '\n';
        out.flush();
        return kExitOk;
    }
    return SendOnce(request.outgoing, ports, out, err);
}

int Send(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    return RunWindowCommand(Delivery::Send, args, out, err);
}

}  // namespace t55::ctl
