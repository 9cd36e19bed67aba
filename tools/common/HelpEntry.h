// One command's entry of a tool's help, shown on its own.
#pragma once

#include <string>
#include <string_view>

namespace t55::tools {

// `entry` as the help of its command alone: its synopsis (the entry's first lines, up to the
// first line indented further than their continuations) becomes "usage: PROGRAM ...", wrapped
// to 80 columns between bracketed groups; the lines after it stay as they are.
std::string CommandHelp(std::string_view program, std::string_view entry);

}  // namespace t55::tools
