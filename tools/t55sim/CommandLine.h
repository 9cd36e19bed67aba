// t55sim's commands, run on a list of arguments (without the program name).
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace t55::simtool {

int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace t55::simtool
