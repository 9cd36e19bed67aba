// Writing the settings file: the file a link leads to is the one written, by a new file renamed
// over it, with the old file's mode (less any access of group and others), and a file the user
// cannot write is never replaced.
#pragma once

#include <filesystem>
#include <string>

namespace t55::settings {

// The file `path` names: itself, or where its links lead (in the target's folder). Throws
// SettingsError for a link that leads nowhere (a missing file, a loop): nothing is created
// through it.
std::filesystem::path FollowedSettingsFile(const std::filesystem::path& path);

// Whether an existing file (links followed) is one this user is not to write: its owner's write
// bit is clear, or, for a user other than root (who may write any file), the system refuses
// this user write access. False for a missing file.
bool IsReadOnlyFile(const std::filesystem::path& path);

// Replaces the file at `path` (links followed) by one holding `text`, so that no reader ever
// sees half of it: a temporary beside the target, written, flushed to the disk and renamed over
// it. The new file takes the old one's mode with group and other access removed (0600 for a
// file that was missing) and, for root, its owner. Throws SettingsReadOnlyError for a read-only
// file (left as it is), SettingsError when it cannot be written.
void ReplaceSettingsFile(const std::filesystem::path& path, const std::string& text);

}  // namespace t55::settings
