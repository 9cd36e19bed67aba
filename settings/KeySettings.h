// The values that act as keys: the four WriteGuard bytes and the start texts of the
// administrator password field and of the card password fields. They are the site's own and live in a private settings file in
// the user's configuration folder, never in the program: an INI file (the format QSettings
// reads) that is created with the defaults and mode 0600 when it is missing.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace t55::settings {

struct KeySettings {
    std::array<std::uint8_t, 4> writeGuard{};  // first byte first
    std::string adminPassword;                 // the start text of the password field
    // The start text of every card password field: the password the panel reads and writes
    // with, the old and new passwords and the initial password, and the block dialog's.
    std::string cardPassword;
    bool operator==(const KeySettings&) const = default;
};

// What a new settings file holds.
KeySettings DefaultKeySettings();

// The settings file cannot be read or created, or a value in it is malformed; the message says
// which file and why.
class SettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// t55console/t55console.ini in the user's configuration folder: $XDG_CONFIG_HOME, else
// $HOME/.config (on Windows %APPDATA%); a relative XDG_CONFIG_HOME is ignored. Throws
// SettingsError when neither is set.
std::filesystem::path SettingsFilePath();

// Reads the settings file, first creating it (and its folder, mode 0700) with the defaults and
// mode 0600 when it is missing. A key the file lacks takes its default. Throws SettingsError.
KeySettings LoadKeySettings(const std::filesystem::path& path);
KeySettings LoadKeySettings();

// Eight hexadecimal digits, either case, first byte first ("0A1B2C3D"); nullopt otherwise.
std::optional<std::array<std::uint8_t, 4>> ParseWriteGuard(std::string_view text);
// The eight uppercase digits of a WriteGuard.
std::string WriteGuardText(const std::array<std::uint8_t, 4>& guard);

}  // namespace t55::settings
