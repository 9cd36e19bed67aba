// Files on either system: what the journal asks of the folder it lives in and of its file.
#pragma once

#include <cstdint>
#include <filesystem>

namespace t55::portable {

// Which file a path names now, to notice it removed or replaced by another: the device and the
// inode on POSIX, the volume's serial number and the file's index on Windows.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    bool operator==(const FileIdentity&) const = default;
};

// 0, or the errno of the failure (ENOENT when there is no such file).
int IdentityOf(const std::filesystem::path& path, FileIdentity& identity);

// A folder only its owner may open (mode 0700 on POSIX; Windows gives a new folder in the
// user's profile to the user alone already). 0, or the errno of the failure (EEXIST when it is
// there).
int MakePrivateFolder(const std::filesystem::path& path);

// A new empty file only its owner may read (0600 on POSIX), never one that is there already.
// 0, or the errno of the failure (EEXIST when it is there).
int MakePrivateFile(const std::filesystem::path& path);

// Whether the file may be written: 0, or the errno that says why not.
int WriteAccess(const std::filesystem::path& path);

}  // namespace t55::portable
