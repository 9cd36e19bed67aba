// t55ctl journal: what the journal of a console or a watch holds, read while it is written.
// follow prints the events (or every datagram) from a point on and then as they are committed,
// query the events that pass a filter, stats the journal's figures.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace t55::ctl {

// Without --journal, the journal read is the one the console and the watch keep: the settings
// file's [journal] path, else journal::DefaultJournalPath().
// args[0] is "journal", args[1] the subcommand. Exit 2 for a usage error or no journal at the
// path, 3 for a journal that cannot be read (a newer version, damaged, not a journal).
int JournalCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace t55::ctl
