// t55ctl's commands, run on a list of arguments (without the program name).
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace t55::ctl {

// The watch command, when this t55ctl has it (it needs Qt): args[0] is "watch".
using WatchCommand =
    std::function<int(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)>;

int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const WatchCommand& watch = {});

}  // namespace t55::ctl
