// t55sim site: many virtual readers on one UDP socket that answer the console's searches.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace t55::simtool {

// The site command on all its arguments (args[0] is "site"). Writes JSON lines to `out`, a
// failure to open the socket to `err` (exit 1). Throws UsageError for a call whose words are
// off, before anything is opened or written.
int RunSite(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace t55::simtool
