// t55sim replay: the readers' datagrams of a capture sent again, with their timing, from their
// own addresses where this host has them.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace t55::simtool {

// The replay command on all its arguments (args[0] is "replay"). Writes JSON lines to `out`; a
// file that cannot be read, or no socket, goes to `err` (exit 1). Throws UsageError for a call
// whose words are off, before the file is read.
int RunReplay(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace t55::simtool
