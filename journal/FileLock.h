// The journal writer's lock: a file beside the journal that one process at a time holds
// (flock on POSIX, LockFileEx on Windows), with that process's id in it for the refusal of the
// next one. The system lets it go when the process ends, however it ends.
#pragma once

#include <cstdint>
#include <filesystem>

#include "journal/Error.h"

namespace t55::journal {

class FileLock {
public:
    FileLock() = default;
    FileLock(FileLock&& other) noexcept : handle_(other.handle_) { other.handle_ = kNone; }
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock() { release(); }

    // Takes the lock of the journal at `journal` (its path + ".lock"), or says who holds it:
    // ErrorKind::InUse, with the holder's process id when it wrote one.
    static Result<FileLock> Take(const std::filesystem::path& journal);

    bool held() const { return handle_ != kNone; }
    void release();

private:
    static constexpr std::intptr_t kNone = -1;
    explicit FileLock(std::intptr_t handle) : handle_(handle) {}

    std::intptr_t handle_ = kNone;  // the descriptor, or the Windows handle
};

}  // namespace t55::journal
