// t55ctl's commands, run on a list of arguments (without the program name).
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace t55::ctl {

// Exit codes shared by every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitRefused = 1;  // an input the console itself would refuse
inline constexpr int kExitUsage = 2;    // the call's words are off

int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace t55::ctl
