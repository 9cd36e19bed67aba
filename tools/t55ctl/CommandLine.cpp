// t55ctl's commands.
#include "tools/t55ctl/CommandLine.h"

#include <charconv>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string_view>

#include "core/HexText.h"
#include "protocol/Dispatch.h"
#include "tools/t55ctl/EffectJson.h"

namespace t55::ctl {
namespace {

constexpr std::string_view kUsage = R"(usage: t55ctl COMMAND [OPTIONS]

Commands:
  decode [--machine TEXT] [--port N] HEX [HEX ...]
      Runs each datagram, as received by the console, through the console's own
      receive dispatcher, one console state for the whole call, and prints one
      line of JSON per datagram: {"code":"d1","effects":[...]}.
      HEX      one datagram as pairs of hexadecimal digits, either case ("" is an
               empty datagram)
      --machine TEXT  the text of the machine-number field (default 00000)
      --port N        the console's UDP port, 0 to 65535 (default 39169)
  help    prints this text

Every option also takes the --name=value form; a value may begin with "-".
Exit codes: 0 done, 1 refused input, 2 usage error.
)";

struct UsageError {
    std::string message;
};

// Options by name (without "--") and the positional arguments, in order.
struct ParsedArgs {
    std::map<std::string, std::string, std::less<>> options;
    std::vector<std::string> positional;
};

ParsedArgs ParseArgs(const std::vector<std::string>& args, std::size_t first,
                     const std::set<std::string, std::less<>>& known) {
    ParsedArgs parsed;
    bool optionsEnded = false;
    for (std::size_t i = first; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            parsed.positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = arg.substr(2);
        std::optional<std::string> value;
        if (const auto eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        }
        if (!known.contains(name)) {
            throw UsageError{"unknown option --" + name};
        }
        if (!value) {
            if (i + 1 >= args.size()) {
                throw UsageError{"--" + name + " needs a value"};
            }
            value = args[++i];
        }
        parsed.options[name] = *value;
    }
    return parsed;
}

std::uint16_t ParsePort(const std::string& text) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || value > 65535) {
        throw UsageError{"--port takes a number from 0 to 65535, not \"" + text + "\""};
    }
    return static_cast<std::uint16_t>(value);
}

int Decode(const std::vector<std::string>& args, std::ostream& out) {
    const ParsedArgs parsed = ParseArgs(args, 1, {"machine", "port"});
    protocol::DecodeInputs inputs;
    if (const auto it = parsed.options.find("machine"); it != parsed.options.end()) {
        inputs.machineText = it->second;
    }
    if (const auto it = parsed.options.find("port"); it != parsed.options.end()) {
        inputs.udpPort = ParsePort(it->second);
    }
    if (parsed.positional.empty()) {
        throw UsageError{"decode needs at least one datagram (HEX)"};
    }
    // Every argument is checked before anything is decoded, so a usage error prints nothing.
    std::vector<std::vector<std::uint8_t>> datagrams;
    for (std::size_t i = 0; i < parsed.positional.size(); ++i) {
        auto bytes = core::ParseHexPairs(parsed.positional[i]);
        if (!bytes) {
            throw UsageError{"datagram " + std::to_string(i + 1) +
                             " is not pairs of hexadecimal digits: \"" + parsed.positional[i] +
                             "\""};
        }
        datagrams.push_back(std::move(*bytes));
    }
    protocol::ConsoleState state;
    for (const auto& datagram : datagrams) {
        out << DispatchedToLine(protocol::DispatchDatagram(datagram, state, inputs)) << '\n';
    }
    out.flush();
    return kExitOk;
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    try {
        if (args.empty()) {
            throw UsageError{"no command given"};
        }
        const std::string& command = args[0];
        if (command == "help" || command == "--help" || command == "-h") {
            out << kUsage;
            return kExitOk;
        }
        if (command == "decode") {
            if (args.size() == 2 && (args[1] == "--help" || args[1] == "-h")) {
                out << kUsage;
                return kExitOk;
            }
            return Decode(args, out);
        }
        throw UsageError{"unknown command \"" + command + "\""};
    } catch (const UsageError& e) {
        err << "t55ctl: " << e.message << "\n" << "Try 't55ctl help'.\n";
        return kExitUsage;
    }
}

}  // namespace t55::ctl
