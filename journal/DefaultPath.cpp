#include "journal/DefaultPath.h"

#include <cstdlib>

namespace t55::journal {

std::optional<std::filesystem::path> DefaultJournalPath() {
    const auto set = [](const char* name) -> const char* {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0' ? value : nullptr;
    };
    std::filesystem::path folder;
#if defined(_WIN32)
    // The user's local application data: a journal is this machine's, not the roaming profile's.
    if (const char* local = set("LOCALAPPDATA")) {
        folder = local;
    } else if (const char* roaming = set("APPDATA")) {
        folder = roaming;
    } else {
        return std::nullopt;
    }
#else
    if (const char* data = set("XDG_DATA_HOME"); data != nullptr && *data == '/') {
        folder = data;
    } else if (const char* home = set("HOME")) {
        folder = std::filesystem::path(home) / ".local" / "share";
    } else {
        return std::nullopt;
    }
#endif
    return folder / "t55console" / "journal.sqlite";
}

}  // namespace t55::journal
