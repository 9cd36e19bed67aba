// t55ctl's commands.
#include "tools/t55ctl/CommandLine.h"

#include <ostream>
#include <string_view>

#include "core/HexText.h"
#include "protocol/Dispatch.h"
#include "tools/common/CommandArgs.h"
#include "tools/t55ctl/EffectJson.h"

namespace t55::ctl {
namespace {

using namespace t55::tools;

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
An option may be given once.
Exit codes: 0 done, 2 usage error.
)";

int Decode(const std::vector<std::string>& args, std::ostream& out) {
    const ParsedArgs parsed = ParseArgs(args, 1, {"machine", "port"});
    protocol::DecodeInputs inputs;
    if (auto machine = parsed.Option("machine")) {
        inputs.machineText = std::move(*machine);
    }
    if (const auto port = parsed.Option("port")) {
        inputs.udpPort = ParseU16Option("port", *port);
    }
    if (parsed.positional.empty()) {
        throw UsageError{"decode needs at least one datagram (HEX)"};
    }
    // Every argument is checked before anything is decoded, so a usage error prints nothing.
    std::vector<std::vector<std::uint8_t>> datagrams;
    for (std::size_t i = 0; i < parsed.positional.size(); ++i) {
        auto bytes = core::ParseHexPairs(parsed.positional[i]);
        if (!bytes) {
            throw UsageError{
                "datagram " + std::to_string(i + 1) +
                " is not pairs of hexadecimal digits: " + Quoted(parsed.positional[i])};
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
    return RunCommands("t55ctl", kUsage, {{"decode", Decode}}, args, out, err);
}

}  // namespace t55::ctl
