// t55ctl's commands.
#include "tools/t55ctl/CommandLine.h"

#include <iostream>
#include <ostream>
#include <string_view>

#include "tools/common/CommandArgs.h"
#include "tools/t55ctl/Decode.h"
#include "tools/t55ctl/Encode.h"
#include "tools/t55ctl/JournalCommands.h"
#include "tools/t55ctl/Search.h"
#include "tools/t55ctl/T55x7Commands.h"
#include "tools/t55ctl/Usage.h"
#include "tools/t55ctl/WindowCommands.h"

namespace t55::ctl {

using namespace t55::tools;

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
        {{"decode", [&err](const std::vector<std::string>& words,
                           std::ostream& output) { return Decode(words, std::cin, output, err); }},
         {"encode", withErrors(Encode)},
         {"journal", withErrors(JournalCommand)},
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
