// t55sim report KIND [OPTIONS]: prints the datagram a reader would send for a card swipe, a
// keypad entry, a query answer or a card leave, ready for "t55ctl decode".
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace t55::simtool {

// The report command on all its arguments (args[0] is "report"). Throws tools::UsageError for
// words that are off, before anything is written.
int RunReport(const std::vector<std::string>& args, std::ostream& out);

}  // namespace t55::simtool
