// t55ctl's commands.
#include "tools/t55ctl/CommandLine.h"

#include <ostream>
#include <string_view>

#include "core/HexText.h"
#include "protocol/Dispatch.h"
#include "protocol/EffectJson.h"
#include "tools/common/CommandArgs.h"
#include "tools/t55ctl/Encode.h"
#include "tools/t55ctl/Search.h"
#include "tools/t55ctl/T55x7Commands.h"
#include "tools/t55ctl/Usage.h"
#include "tools/t55ctl/WindowCommands.h"

namespace t55::ctl {
namespace {

using namespace t55::tools;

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

int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const WatchCommand& watch) {
    // The commands that report on standard error besides their usage errors.
    const auto withErrors = [&err](auto command) {
        return [&err, command](const std::vector<std::string>& words, std::ostream& output) {
            return command(words, output, err);
        };
    };
    return RunCommands(
        "t55ctl", HelpText,
        {{"decode", Decode},
         {"encode", withErrors(Encode)},
         {"search", withErrors(Search)},
         {"send", withErrors(Send)},
         {"t55x7", withErrors(T55x7)},
         {"watch",
          [&err, &watch](const std::vector<std::string>& words, std::ostream& output) {
              if (!watch) {
                  err << "t55ctl: watch is not built in: this t55ctl was built "
                         "without Qt (T55_WITH_QT=OFF)\n";
                  return kExitUsage;
              }
              return watch(words, output, err);
          }}},
        args, out, err);
}

}  // namespace t55::ctl
