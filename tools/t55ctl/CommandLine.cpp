// t55ctl's commands.
#include "tools/t55ctl/CommandLine.h"

#include <ostream>
#include <string_view>

#include "core/HexText.h"
#include "protocol/Dispatch.h"
#include "tools/common/CommandArgs.h"
#include "tools/t55ctl/EffectJson.h"
#include "tools/t55ctl/Encode.h"
#include "tools/t55ctl/Search.h"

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
  encode REQUEST
      Prints the datagram of one console request as one line of lowercase
      hexadecimal digits, ready for "t55sim peer" or "t55ctl decode".
      REQUEST   search          cmdSearchReaders, to which every reader on
                                the network answers with its parameters (a5)
                gateway-params  cmdRequestGatewayParams, to which the
                                connected readers answer with their
                                cross-gateway parameters (a6)
  search [--wait SECONDS] [--gateway] [--json] [--port N]
      Finds the readers on the local network as the console's search button
      does: broadcasts cmdSearchReaders (a5) to 255.255.255.255, then lists
      every reader that reports its parameters while it waits (f1 from older
      models, f2 from cross-gateway ones, asked for or not). A reader that
      reports twice is one row, at the place of its last report. Every other
      datagram, the request's own echo included, is ignored and answered by
      nothing.
      --wait SECONDS  how long to listen after sending, 0 to 3600, fractions
                      allowed (0.5); default 2
      --gateway       also broadcast cmdRequestGatewayParams (a6)
      --json          print one JSON array instead of the table, one element
                      per row: {"row":[12 texts],"model":M}, M "old" when the
                      gateway column (the sixth) is blank, else "cross-gateway"
      --port N        the console's UDP port, 1 to 65535 (default 39169): the
                      socket binds it on all interfaces and the requests go
                      to it
      Prints a line of the reader table's 12 column captions, then one line
      per reader, its 12 texts; tabs separate the texts. Exits 0 also when no
      reader answered.
      The socket does not share its port, so search cannot run while another
      program, such as a running t55console, holds it (exit 3). It asks for a
      4 MiB receive buffer so that the answers of thousands of readers at once
      are all kept, and warns on standard error when the system grants less
      (root gets it; others can raise the cap, net.core.rmem_max).
  help    prints this text

Options without a value: --gateway and --json. Every other option also takes
the --name=value form; a value may begin with "-". An option may be given once.
Exit codes: 0 done, 2 usage error, 3 network failure (search: the port is
taken, the socket cannot be opened, or a request cannot be sent).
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
    const auto search = [&err](const std::vector<std::string>& words, std::ostream& output) {
        return Search(words, output, err);
    };
    return RunCommands("t55ctl", kUsage,
                       {{"decode", Decode}, {"encode", Encode}, {"search", search}}, args, out,
                       err);
}

}  // namespace t55::ctl
