// What t55ctl help prints: a short list of the commands, one command's usage and options, or
// the whole reference that the manual page is made from.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace t55::ctl {

// The help of `topic`: nothing, the list of commands; "reference", every command in full; a
// command's name, its usage and options; "encode" or "send" followed by a window, card or
// network-parameter command, that command's. Nothing when no help has that name.
std::optional<std::string> HelpText(const std::vector<std::string>& topic);

}  // namespace t55::ctl
