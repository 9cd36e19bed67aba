// The settings file of the values that act as keys.
#include "settings/KeySettings.h"

#include <ini.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "core/HexText.h"

#if defined(_WIN32)
#include <io.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace t55::settings {
namespace {

constexpr std::string_view kSection = "keys";
constexpr std::string_view kWriteGuardKey = "WriteGuard";
constexpr std::string_view kAdminPasswordKey = "AdminPassword";
constexpr std::string_view kCardPasswordKey = "CardPassword";

std::string Describe(const std::filesystem::path& path) {
    return "settings file " + path.string();
}

std::string FileText(const KeySettings& keys) {
    std::ostringstream text;
    text << "; t55console: values that act as keys. Keep this file private (mode 0600).\n"
         << "[" << kSection << "]\n"
         << "; The four bytes that close every command changing stored reader settings or\n"
         << "; card contents, as 8 hexadecimal digits, first byte first. Every reader of the\n"
         << "; site must expect the same four bytes.\n"
         << kWriteGuardKey << "=" << WriteGuardText(keys.writeGuard) << "\n"
         << "; The start text of the administrator password field.\n"
         << kAdminPasswordKey << "=" << keys.adminPassword << "\n"
         << "; The start text of the card password fields (8 hexadecimal digits).\n"
         << kCardPasswordKey << "=" << keys.cardPassword << "\n";
    return text.str();
}

// Creates the file with the defaults unless it exists; another process creating it at the same
// moment is fine.
void CreateWithDefaults(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::path folder = path.parent_path();
    if (!folder.empty() && !std::filesystem::exists(folder, error)) {
        std::filesystem::create_directories(folder, error);
        if (error) {
            throw SettingsError("cannot create the folder of the " + Describe(path) + ": " +
                                error.message());
        }
#if !defined(_WIN32)
        ::chmod(folder.c_str(), 0700);
#endif
    }
    const std::string text = FileText(DefaultKeySettings());
#if defined(_WIN32)
    std::ofstream out(path, std::ios::binary | std::ios::out | std::ios::app);
    if (!out || (out.tellp() == 0 && !(out << text))) {
        throw SettingsError("cannot create the " + Describe(path));
    }
#else
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST) {
            return;
        }
        throw SettingsError("cannot create the " + Describe(path) + ": " + std::strerror(errno));
    }
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int saved = errno;
            ::close(fd);
            ::unlink(path.c_str());
            throw SettingsError("cannot write the " + Describe(path) + ": " + std::strerror(saved));
        }
        written += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) {
        throw SettingsError("cannot write the " + Describe(path) + ": " + std::strerror(errno));
    }
#endif
}

struct Parsed {
    std::optional<std::string> writeGuard;
    std::optional<std::string> adminPassword;
    std::optional<std::string> cardPassword;
};

int OnEntry(void* user, const char* section, const char* name, const char* value) {
    auto& parsed = *static_cast<Parsed*>(user);
    if (std::string_view(section) != kSection) {
        return 1;
    }
    if (std::string_view(name) == kWriteGuardKey) {
        parsed.writeGuard = value;
    } else if (std::string_view(name) == kAdminPasswordKey) {
        parsed.adminPassword = value;
    } else if (std::string_view(name) == kCardPasswordKey) {
        parsed.cardPassword = value;
    }
    return 1;
}

}  // namespace

KeySettings DefaultKeySettings() {
    return KeySettings{{0x55, 0xAA, 0x5A, 0xA5}, "794250", "5A3C9E71"};
}

std::filesystem::path SettingsFilePath() {
    const auto set = [](const char* name) -> const char* {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0' ? value : nullptr;
    };
    std::filesystem::path folder;
#if defined(_WIN32)
    if (const char* appData = set("APPDATA")) {
        folder = appData;
    }
#else
    // A relative XDG_CONFIG_HOME is invalid and ignored (XDG base directories): the keys would
    // otherwise land in whatever folder the program was started from.
    const char* config = set("XDG_CONFIG_HOME");
    if (config != nullptr && std::filesystem::path(config).is_absolute()) {
        folder = config;
    } else if (const char* home = set("HOME")) {
        folder = std::filesystem::path(home) / ".config";
    }
#endif
    if (folder.empty()) {
        throw SettingsError("cannot find the settings folder: HOME is not set");
    }
    return folder / "t55console" / "t55console.ini";
}

KeySettings LoadKeySettings(const std::filesystem::path& path) {
    CreateWithDefaults(path);
    // ini_parse opens a folder without complaint and reads nothing from it, which would pass
    // the defaults off as the site's keys.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        throw SettingsError("the " + Describe(path) + " is not a file");
    }
    Parsed parsed;
    const int result = ini_parse(path.string().c_str(), OnEntry, &parsed);
    if (result < 0) {
        throw SettingsError("cannot read the " + Describe(path));
    }
    if (result > 0) {
        throw SettingsError("the " + Describe(path) + " cannot be read at line " +
                            std::to_string(result));
    }
    KeySettings keys = DefaultKeySettings();
    if (parsed.writeGuard) {
        const auto guard = ParseWriteGuard(*parsed.writeGuard);
        if (!guard) {
            throw SettingsError("the " + Describe(path) + " gives " + std::string(kWriteGuardKey) +
                                " as \"" + *parsed.writeGuard +
                                "\"; it must be 8 hexadecimal digits");
        }
        keys.writeGuard = *guard;
    }
    if (parsed.adminPassword) {
        keys.adminPassword = *parsed.adminPassword;
    }
    if (parsed.cardPassword) {
        keys.cardPassword = *parsed.cardPassword;
    }
    return keys;
}

KeySettings LoadKeySettings() {
    return LoadKeySettings(SettingsFilePath());
}

std::optional<std::array<std::uint8_t, 4>> ParseWriteGuard(std::string_view text) {
    const auto bytes = core::ParseHexPairs(text);
    if (!bytes || bytes->size() != 4) {
        return std::nullopt;
    }
    return std::array<std::uint8_t, 4>{(*bytes)[0], (*bytes)[1], (*bytes)[2], (*bytes)[3]};
}

std::string WriteGuardText(const std::array<std::uint8_t, 4>& guard) {
    return core::BytesToHex(guard, core::HexCase::Upper);
}

}  // namespace t55::settings
