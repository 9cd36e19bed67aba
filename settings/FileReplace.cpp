// Writing the settings file in place of the old one.
#include "settings/FileReplace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

#include "settings/KeySettings.h"
#include "settings/WindowSettings.h"
#include "settings/WriteAll.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace t55::settings {
#if !defined(_WIN32)
namespace {

std::string ModeText(unsigned mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", mode & 07777U);
    return text;
}

}  // namespace
#endif

std::filesystem::path FollowedSettingsFile(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))) {
        return path;
    }
    std::filesystem::path target = std::filesystem::canonical(path, error);
    if (!error) {
        return target;
    }
    std::error_code ignored;
    const std::filesystem::path named = std::filesystem::read_symlink(path, ignored);
    throw SettingsError("the settings file " + path.string() + " is a link to " + named.string() +
                        (error == std::errc::no_such_file_or_directory
                             ? ", which does not exist"
                             : ", which cannot be followed: " + error.message()));
}

bool IsReadOnlyFile(const std::filesystem::path& path) {
#if defined(_WIN32)
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    return !error && std::filesystem::exists(status) &&
           (status.permissions() & std::filesystem::perms::owner_write) ==
               std::filesystem::perms::none;
#else
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return false;
    }
    // Root may write any file, so its access says nothing: the mode is what the owner asked for.
    return (info.st_mode & S_IWUSR) == 0 || (::geteuid() != 0 && ::access(path.c_str(), W_OK) != 0);
#endif
}

void ReplaceSettingsFile(const std::filesystem::path& path, const std::string& text) {
    const std::filesystem::path target = FollowedSettingsFile(path);
    const std::string failure = "cannot write the settings file " + target.string();
#if defined(_WIN32)
    if (IsReadOnlyFile(target)) {
        throw SettingsReadOnlyError("the settings file " + target.string() + " is read-only");
    }
    // Written and flushed to the disk beside the target, then moved over it; the move itself
    // reaches the disk before it returns.
    std::filesystem::path temporary = target;
    temporary += ".new";
    const auto systemText = [](DWORD error) {
        return std::error_code(static_cast<int>(error), std::system_category()).message();
    };
    const HANDLE file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        throw SettingsError(failure + ": " + systemText(::GetLastError()));
    }
    DWORD written = 0;
    const bool saved = ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written,
                                   nullptr) != 0 &&
                       written == text.size() && ::FlushFileBuffers(file) != 0;
    const DWORD writeError = ::GetLastError();
    ::CloseHandle(file);
    if (!saved) {
        ::DeleteFileW(temporary.c_str());
        throw SettingsError(failure + ": " + systemText(writeError));
    }
    if (::MoveFileExW(temporary.c_str(), target.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
        const DWORD moveError = ::GetLastError();
        ::DeleteFileW(temporary.c_str());
        throw SettingsError(failure + ": " + systemText(moveError));
    }
#else
    // The new file's mode: the old one's, less group and other access and special bits.
    mode_t mode = 0600;
    struct stat old {};
    const bool existed = ::stat(target.c_str(), &old) == 0;
    if (existed) {
        if (IsReadOnlyFile(target)) {
            throw SettingsReadOnlyError("the settings file " + target.string() +
                                        " is read-only (mode " + ModeText(old.st_mode) + ")");
        }
        mode = old.st_mode & S_IRWXU;
    } else if (errno != ENOENT) {
        throw SettingsError(failure + ": " + std::strerror(errno));
    }
    std::string temporary = target.string() + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        throw SettingsError(failure + ": " + std::strerror(errno));
    }
    const auto fail = [&](int saved) {
        ::close(fd);
        ::unlink(temporary.c_str());
        throw SettingsError(failure + ": " + std::strerror(saved));
    };
    if (::fchmod(fd, mode) != 0) {
        fail(errno);
    }
    // Root writing a user's file leaves it the user's. Elsewhere the new file is this user's,
    // as the old one was when this user could write it.
    if (existed && ::geteuid() == 0 && (old.st_uid != 0 || old.st_gid != 0) &&
        ::fchown(fd, old.st_uid, old.st_gid) != 0) {
        fail(errno);
    }
    if (const int saved = WriteAll(fd, text); saved != 0) {
        fail(saved);
    }
    if (::fsync(fd) != 0) {
        fail(errno);
    }
    if (::close(fd) != 0) {
        const int saved = errno;
        ::unlink(temporary.c_str());
        throw SettingsError(failure + ": " + std::strerror(saved));
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int saved = errno;
        ::unlink(temporary.c_str());
        throw SettingsError(failure + ": " + std::strerror(saved));
    }
    // The rename itself is on the disk once the folder is.
    const std::filesystem::path folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
#endif
}

}  // namespace t55::settings
