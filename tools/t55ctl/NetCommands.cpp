// t55ctl encode and send for the network-parameter dialogs (SetNetParams, SetNetParamsOld,
// SetTargetHostRange, SetTargetHostRangeOld).
#include "tools/t55ctl/NetCommands.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <ostream>

#include "core/HexText.h"
#include "core/NetDialogChecks.h"
#include "core/Utf8Text.h"
#include "core/Validation.h"
#include "protocol/NetParams.h"
#include "settings/KeySettings.h"
#include "tools/common/CommandArgs.h"
#include "tools/t55ctl/FieldOptions.h"
#include "tools/t55ctl/SendOnce.h"

namespace t55::ctl {
namespace {

using namespace t55::tools;

// Turns the words of one network-parameter command into one datagram, which encode prints as hex
// and send hands to a sink or to SendOnce. RunNetCommand finds the command's row in a static
// table, parses the words against that row, fills a Typed record and has Build run the dialog's
// checks and encode it. The order matters: malformed words throw first, the dialog's refusals come
// next, and the settings file is read only after both, when no guard was given. TypedRecord and
// Build both switch on NetKind and must use the same member of Typed for a kind.
enum class NetKind {
    SetNet,          // CrossGatewaySettingsDialog
    SetNetOld,       // OldModelSettingsDialog
    TargetRange,     // CrossGatewayTargetHostDialog
    TargetRangeOld,  // OldModelTargetHostDialog
};

// One row of the command table. A new option must be named here and also read in TypedRecord to
// have an effect. A name in `required` counts only if the loop in RunNetCommand lists it too,
// since that loop tests its own list of names against this set.
struct NetCommand {
    std::string_view name;
    NetKind kind;
    OptionNames options;   // each with a value
    OptionNames flags;     // without one
    OptionNames required;  // of `options`
    bool guarded;          // carries WriteGuard, so it takes --write-guard
};

// Built on the first call and not changed afterwards, so the pointers that Find returns into it
// stay valid for the rest of the run.
const std::vector<NetCommand>& Table() {
    static const std::vector<NetCommand> commands{
        {.name = "set-net",
         .kind = NetKind::SetNet,
         .options = {"machine", "ip", "mask", "host", "host-mac", "gateway", "gateway-mac", "port",
                     "serial", "resend"},
         .flags = {"beep", "dhcp", "card-leave"},
         .required = {"machine", "ip", "mask", "host", "gateway", "serial"},
         .guarded = true},
        {.name = "set-net-old",
         .kind = NetKind::SetNetOld,
         .options = {"machine", "ip", "mask", "host", "serial"},
         .flags = {"beep"},
         .required = {"machine", "ip", "mask", "host", "serial"},
         .guarded = false},
        {.name = "target-range",
         .kind = NetKind::TargetRange,
         .options = {"first", "last", "host", "host-mac"},
         .flags = {"all"},
         .required = {"host"},
         .guarded = true},
        {.name = "target-range-old",
         .kind = NetKind::TargetRangeOld,
         .options = {"first", "last", "host"},
         .flags = {"all"},
         .required = {"host"},
         .guarded = false},
    };
    return commands;
}

const NetCommand* Find(std::string_view name) {
    const auto& commands = Table();
    const auto found = std::find_if(commands.begin(), commands.end(),
                                    [name](const NetCommand& c) { return c.name == name; });
    return found == commands.end() ? nullptr : &*found;
}

// Puts the dashes on for messages, so "ip" becomes "--ip". It reads nothing from the command line;
// parsed.Option does that.
std::string Option(std::string_view name) {
    return "--" + std::string(name);
}

// The four texts of an address option, for the dialog's checks.
protocol::OctetTexts Address(const ParsedArgs& parsed, std::string_view name) {
    // The empty fallback is not reached with the present table: ip, mask, host and gateway are
    // required wherever a command reads them, and RunNetCommand tests that before it fills the
    // record.
    return OctetTextsOption(name, parsed.Option(name).value_or(std::string()));
}

// A MAC option: "auto" (the default) lets the reader search the address itself; six groups
// joined by "-" or ":" specify and lock it. A group holds one to three characters, as a MAC
// box does; whether they are hexadecimal digits is the dialog's check.
struct Mac {
    // True when the option was left out or says auto; the groups then keep their default value.
    bool automatic = true;
    protocol::MacTexts groups;
};

Mac MacOption(const ParsedArgs& parsed, std::string_view name) {
    const auto text = parsed.Option(name);
    if (!text || *text == "auto") {
        return {};
    }
    // Both refusals below throw the same error, and its text is put together only when one of them
    // needs it.
    const auto off = [&] {
        return UsageError{Option(name) +
                          " takes auto or six groups of one to three hexadecimal digits joined "
                          "by \"-\" or \":\" (02-00-0A-37-FF-FE), not " +
                          Quoted(*text)};
    };
    // One ":" anywhere makes ":" the separator. In a mixed text such as 02:00-0A:37:FF:FE the "-"
    // then stays inside a group, and the group test below refuses it.
    const char separator = text->find(':') != std::string::npos ? ':' : '-';
    Mac mac;
    mac.automatic = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < mac.groups.size(); ++i) {
        const std::size_t end = text->find(separator, start);
        const bool last = i + 1 == mac.groups.size();
        // The last group must end the text and the others must not. With five groups the fifth
        // finds no separator although it is not the last, and with seven the sixth still finds
        // one, so both are refused.
        if (last != (end == std::string::npos)) {
            throw off();
        }
        mac.groups[i] = text->substr(start, last ? std::string::npos : end - start);
        // Counts characters, not bytes, so a short group of non-ASCII letters passes here and is
        // left to the dialog's check.
        const std::size_t characters = core::Utf8Characters(mac.groups[i]).size();
        if (characters < 1 || characters > 3 ||
            mac.groups[i].find_first_of("-:") != std::string::npos) {
            throw off();
        }
        // After the last group `end` is npos and the sum wraps round to 0, which does no harm
        // because `start` is not read again.
        start = end + 1;
    }
    return mac;
}

// ddd-ddd-ddd-ddd, as the reader table shows the serial: each group one byte of the serial the
// reader reported, so above 255 it could only name some other reader.
std::string Serial(const ParsedArgs& parsed) {
    const std::string text = parsed.Option("serial").value_or(std::string());
    // Four groups of three digits and three joins make 15 characters. The length is tested first
    // so that the substr and index calls in the loop stay inside the text.
    bool fits = text.size() == 15;
    for (std::size_t group = 0; fits && group < 4; ++group) {
        const std::string_view digits = std::string_view(text).substr(group * 4, 3);
        // Group 2 of 001-002-003-004 starts at 8, reads 003 and expects its "-" at 11. The last
        // group has no join to test, since index 15 is already past its final digit.
        fits = ParseDecimal(digits, 255).has_value() && (group == 3 || text[group * 4 + 3] == '-');
    }
    if (!fits) {
        throw UsageError{
            "--serial takes the reader's factory serial: four groups of three decimal digits, "
            "each 000 to 255, joined by \"-\" (as in 001-002-003-004), not " +
            Quoted(text)};
    }
    // Returned as typed, so the leading zeros of each group are kept.
    return text;
}

// The resend list's position: 0 to 4, or -1 for no chosen entry (sent as 7).
int Resend(const ParsedArgs& parsed) {
    const auto text = parsed.Option("resend");
    if (!text) {
        return 0;
    }
    if (*text == "-1") {
        return protocol::kNoResendIndex;
    }
    if (const auto value = ParseDecimal(*text, 4)) {
        return static_cast<int>(*value);
    }
    throw UsageError{
        "--resend takes the position in the resend list: 0 no resend, 1 every second, 2 every 2 "
        "seconds, 3 every 5 seconds, 4 every 10 seconds, or -1 for no chosen entry; not " +
        Quoted(*text)};
}

// --all, or the range boxes --first and --last.
void Range(const ParsedArgs& parsed, const std::string& verb, protocol::TargetHostBatch& batch) {
    const bool all = parsed.Flag("all");
    const auto first = parsed.Option("first");
    const auto last = parsed.Option("last");
    // Tested before --all is acted on; otherwise a range typed beside it would be dropped without
    // a word.
    if (all && (first || last)) {
        throw UsageError{verb + " takes --all or --first and --last, not both"};
    }
    if (all) {
        batch.allReaders = true;
        return;
    }
    if (!first && !last) {
        throw UsageError{verb + " needs --all or --first TEXT --last TEXT"};
    }
    if (!first || !last) {
        throw UsageError{verb + " needs " + (first ? "--last" : "--first") + " TEXT with " +
                         (first ? "--first" : "--last")};
    }
    // The two texts are copied as typed. Whether they are numbers, or in order, is not looked at
    // here but left to the batch check in Build.
    batch.allReaders = false;
    batch.firstMachineNo = *first;
    batch.lastMachineNo = *last;
}

// The datagram, or the dialog's refusal; the settings file is read only once the checks passed.
struct Built {
    // When this is set, `bytes` is empty and there is nothing to print or send.
    core::CheckResult refused;
    std::vector<std::uint8_t> bytes;
};

// Supplies the write guard for the commands marked `guarded`, from --write-guard or else from the
// settings file. The file is loaded inside Bytes(), not in the constructor, so a refused record,
// an old-model command or a given guard never causes a read. Each call without a given guard loads
// it again; Build calls it once per datagram. The error stream is held by pointer and must outlive
// the object.
class Guard {
public:
    Guard(std::optional<protocol::WriteGuard> given, std::ostream& err)
        : given_(given), err_(&err) {}
    protocol::WriteGuard Bytes() const {
        return given_ ? *given_ : tools::LoadKeysTelling("t55ctl", *err_).writeGuard;
    }

private:
    std::optional<protocol::WriteGuard> given_;
    std::ostream* err_;  // the settings file's warnings
};

// Every word is looked at before the checks run, so that a usage error comes first.
struct Typed {
    // Only the member that belongs to the command's kind is filled; the other two keep their
    // defaults and must not be encoded.
    protocol::ReaderNetSettings net;
    protocol::OldReaderNetSettings old;
    protocol::TargetHostBatch batch;
};

Typed TypedRecord(const NetCommand& command, const ParsedArgs& parsed, const std::string& verb) {
    Typed typed;
    switch (command.kind) {
        case NetKind::SetNet: {
            protocol::ReaderNetSettings& s = typed.net;
            // Dereferenced without a test because "machine" is required for this command. A caller
            // that skipped the required check in RunNetCommand would read an empty optional here.
            s.machineNo = *parsed.Option("machine");
            s.readerIp = Address(parsed, "ip");
            s.subnetMask = Address(parsed, "mask");
            s.hostIp = Address(parsed, "host");
            const Mac hostMac = MacOption(parsed, "host-mac");
            s.hostMacAuto = hostMac.automatic;
            s.hostMac = hostMac.groups;
            s.gatewayIp = Address(parsed, "gateway");
            const Mac gatewayMac = MacOption(parsed, "gateway-mac");
            s.gatewayMacAuto = gatewayMac.automatic;
            s.gatewayMac = gatewayMac.groups;
            // The port stays a text, default included, so a typed value is judged by the dialog's
            // check and not here.
            s.port = parsed.Option("port").value_or(protocol::kDefaultReaderPortText);
            s.factorySerial = Serial(parsed);
            s.beepOnSwipe = parsed.Flag("beep");
            s.dhcp = parsed.Flag("dhcp");
            s.resendIndex = Resend(parsed);
            s.cardLeaveReport = parsed.Flag("card-leave");
            break;
        }
        case NetKind::SetNetOld: {
            protocol::OldReaderNetSettings& s = typed.old;
            s.machineNo = *parsed.Option("machine");
            s.readerIp = Address(parsed, "ip");
            s.subnetMask = Address(parsed, "mask");
            s.hostIp = Address(parsed, "host");
            s.factorySerial = Serial(parsed);
            s.beepOnSwipe = parsed.Flag("beep");
            break;
        }
        case NetKind::TargetRange:
        case NetKind::TargetRangeOld: {
            protocol::TargetHostBatch& b = typed.batch;
            Range(parsed, verb + " " + std::string(command.name), b);
            b.hostIp = Address(parsed, "host");
            // The old-model command has no host-mac option, so its batch keeps the default MAC
            // fields.
            if (command.kind == NetKind::TargetRange) {
                const Mac mac = MacOption(parsed, "host-mac");
                b.hostMacAuto = mac.automatic;
                b.hostMac = mac.groups;
            }
            break;
        }
    }
    return typed;
}

Built Build(const NetCommand& command, const Typed& typed, const Guard& guard) {
    switch (command.kind) {
        case NetKind::SetNet: {
            auto checked = protocol::ReadReaderNetSettings(typed.net);
            if (checked.refused) {
                return {std::move(checked.refused), {}};
            }
            return {std::nullopt, protocol::EncodeSetNetParams(checked.value, guard.Bytes())};
        }
        case NetKind::SetNetOld: {
            auto checked = protocol::ReadOldReaderNetSettings(typed.old);
            if (checked.refused) {
                return {std::move(checked.refused), {}};
            }
            return {std::nullopt, protocol::EncodeSetNetParamsOld(checked.value)};
        }
        case NetKind::TargetRange: {
            auto checked =
                protocol::ReadTargetHostBatch(core::TargetHostDialog::CrossGateway, typed.batch);
            if (checked.refused) {
                return {std::move(checked.refused), {}};
            }
            return {std::nullopt, protocol::EncodeSetTargetHostRange(checked.value, guard.Bytes())};
        }
        case NetKind::TargetRangeOld: {
            auto checked =
                protocol::ReadTargetHostBatch(core::TargetHostDialog::OldModel, typed.batch);
            if (checked.refused) {
                return {std::move(checked.refused), {}};
            }
            return {std::nullopt, protocol::EncodeSetTargetHostRangeOld(checked.value)};
        }
    }
    return {};
}

// send's ports. set-net's own --port is the reader's fixed port (a box of the dialog), so its
// local port is --local-port.
Ports SendPorts(const ParsedArgs& parsed, const NetCommand& command, const std::string& verb) {
    // RunNetCommand registers "to" as an option with a value and "broadcast" as a flag. Asking for
    // each name both ways lets one loop refuse either.
    for (const std::string_view refused : {"to", "broadcast"}) {
        if (parsed.Option(refused) || parsed.Flag(refused)) {
            throw UsageError{verb + " " + std::string(command.name) + " takes no " +
                             Option(refused) +
                             ": the window always sends it to 255.255.255.255, and so does "
                             "t55ctl"};
        }
    }
    // set-net must not use --port here: its value fills the reader's port box in TypedRecord and
    // would also become the local port.
    return PortOptions(parsed, command.kind == NetKind::SetNet ? "--local-port" : "--port");
}

}  // namespace

const std::vector<std::string_view>& NetCommandNames() {
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> list;
        for (const NetCommand& command : Table()) {
            list.push_back(command.name);
        }
        // Keeps the sorted order that the header promises even if a row is added to the table out
        // of order.
        std::sort(list.begin(), list.end());
        return list;
    }();
    return names;
}

bool IsNetCommand(std::string_view name) {
    return Find(name) != nullptr;
}

int RunNetCommand(Delivery delivery, const std::vector<std::string>& args, std::ostream& out,
                  std::ostream& err, const DatagramSink& sink) {
    const bool sending = delivery == Delivery::Send;
    const std::string verb = args.empty() ? std::string() : args[0];
    const NetCommand* command = args.size() < 2 ? nullptr : Find(args[1]);
    if (command == nullptr) {
        throw UsageError{verb + " needs a network-parameter command"};
    }
    OptionNames known = command->options;
    OptionNames flags = command->flags;
    if (command->guarded) {
        known.insert("write-guard");
    }
    if (sending) {
        // --to and --broadcast are known only to be refused with a reason.
        known.insert({"to", "dest-port", command->kind == NetKind::SetNet ? "local-port" : "port"});
        flags.insert("broadcast");
    }
    const ParsedArgs parsed = ParseArgs(args, 2, known, {{}, flags});
    const std::string name = verb + " " + std::string(command->name);
    if (!parsed.positional.empty()) {
        throw UsageError{name + " takes no arguments, not " + Quoted(parsed.positional.front())};
    }
    const Ports ports = sending ? SendPorts(parsed, *command, verb) : Ports{};
    // In the order of the call's synopsis.
    for (const std::string_view required :
         {"machine", "first", "last", "ip", "mask", "host", "gateway", "serial"}) {
        if (command->required.contains(required) && !parsed.Option(required)) {
            throw UsageError{name + " needs " + Option(required)};
        }
    }
    const Typed typed = TypedRecord(*command, parsed, verb);
    std::optional<protocol::WriteGuard> given;
    if (const auto text = parsed.Option("write-guard")) {
        given = ParseWriteGuardOption(*text);
    }

    Built built;
    if (const auto failed = TryBuild(
            built, [&] { return Build(*command, typed, Guard(given, err)); }, err)) {
        return *failed;
    }
    if (built.refused) {
        err << "t55ctl: " << RefusalText(*built.refused) << '\n';
        return kExitRefused;
    }
    if (!sending) {
        out << core::BytesToHex(built.bytes, core::HexCase::Lower) << '\n';
        out.flush();
        return kExitOk;
    }
    const protocol::Outgoing outgoing{.address = core::kBroadcast,
                                      .bytes = std::move(built.bytes),
                                      .port = protocol::kReaderPort};
    return sink ? sink(outgoing, ports, out, err) : SendOnce(outgoing, ports, out, err);
}

}  // namespace t55::ctl
