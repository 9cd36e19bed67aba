#include "journal/FileLock.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace t55::journal {
namespace {

std::string HolderText(const std::filesystem::path& journal, const char* pid, std::size_t got) {
    std::string text = "the journal " + journal.string() + " is in use by another program";
    if (got > 0) {
        text += " (process " + std::string(pid, std::strcspn(pid, "\n")) + ")";
    }
    return text;
}

}  // namespace

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        release();
        handle_ = other.handle_;
        other.handle_ = kNone;
    }
    return *this;
}

#if defined(_WIN32)

// The lock is a byte range far past the process id, so that the next program can still read
// who holds it.
constexpr DWORD kLockOffsetHigh = 0x40000000;

void FileLock::release() {
    if (handle_ != kNone) {
        ::CloseHandle(reinterpret_cast<HANDLE>(handle_));  // and so the lock
        handle_ = kNone;
    }
}

Result<FileLock> FileLock::Take(const std::filesystem::path& journal) {
    std::filesystem::path lockPath = journal;
    lockPath += ".lock";
    const HANDLE file =
        ::CreateFileW(lockPath.c_str(), GENERIC_READ | GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        return Error{error == ERROR_ACCESS_DENIED ? ErrorKind::ReadOnly : ErrorKind::Io,
                     "opening the lock file " + lockPath.string() + ": Windows error " +
                         std::to_string(error)};
    }
    OVERLAPPED range{};
    range.OffsetHigh = kLockOffsetHigh;
    if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &range) ==
        0) {
        const DWORD error = ::GetLastError();
        std::array<char, 24> pid{};
        DWORD got = 0;
        OVERLAPPED start{};
        if (::ReadFile(file, pid.data(), static_cast<DWORD>(pid.size() - 1), &got, &start) == 0) {
            got = 0;
        }
        ::CloseHandle(file);
        if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) {
            return Error{ErrorKind::Io,
                         "locking " + lockPath.string() + ": Windows error " + std::to_string(error)};
        }
        return Error{ErrorKind::InUse, HolderText(journal, pid.data(), got)};
    }
    // Who holds it, for the refusal of the next one.
    const std::string pid = std::to_string(::GetCurrentProcessId()) + "\n";
    DWORD wrote = 0;
    if (::SetFilePointer(file, 0, nullptr, FILE_BEGIN) == 0 && ::SetEndOfFile(file) != 0) {
        (void)::WriteFile(file, pid.data(), static_cast<DWORD>(pid.size()), &wrote, nullptr);
    }
    return FileLock(reinterpret_cast<std::intptr_t>(file));
}

#else

void FileLock::release() {
    if (handle_ != kNone) {
        ::close(static_cast<int>(handle_));  // and so the lock
        handle_ = kNone;
    }
}

Result<FileLock> FileLock::Take(const std::filesystem::path& journal) {
    const std::string lockPath = journal.string() + ".lock";
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        return Error{error == ENOSPC ? ErrorKind::DiskFull
                     : error == EROFS || error == EACCES || error == EPERM ? ErrorKind::ReadOnly
                                                                          : ErrorKind::Io,
                     "opening the lock file " + lockPath + ": " + std::strerror(error)};
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        std::array<char, 24> pid{};
        const ssize_t got = ::pread(fd, pid.data(), pid.size() - 1, 0);
        ::close(fd);
        if (error != EWOULDBLOCK) {
            return Error{ErrorKind::Io, "locking " + lockPath + ": " + std::strerror(error)};
        }
        return Error{ErrorKind::InUse,
                     HolderText(journal, pid.data(), got > 0 ? static_cast<std::size_t>(got) : 0)};
    }
    // Who holds it, for the refusal of the next one.
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) == 0) {
        (void)!::pwrite(fd, pid.data(), pid.size(), 0);
    }
    return FileLock(fd);
}

#endif

}  // namespace t55::journal
