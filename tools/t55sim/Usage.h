// What t55sim help prints: the list of commands, one command's usage and options, the site's
// full reference ("site-reference") and every command's in full ("reference"), which the manual
// page is made from.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace t55::simtool {

// The help of `topic` (nothing: the list of commands); nothing when no help has that name.
std::optional<std::string> HelpText(const std::vector<std::string>& topic);

}  // namespace t55::simtool
