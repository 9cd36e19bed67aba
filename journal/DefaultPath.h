// Where the console and the watch keep their journal unless told otherwise.
#pragma once

#include <filesystem>
#include <optional>

namespace t55::journal {

// $XDG_DATA_HOME/t55console/journal.sqlite, else $HOME/.local/share/t55console/journal.sqlite;
// a relative XDG_DATA_HOME is ignored. nullopt when neither is set. On Windows:
// %LOCALAPPDATA%\t55console\journal.sqlite (else under %APPDATA%).
std::optional<std::filesystem::path> DefaultJournalPath();

}  // namespace t55::journal
