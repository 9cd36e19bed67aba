// The values that act as keys: the four WriteGuard bytes and the start texts of the
// administrator password field and of the card password fields. They are the site's own and live in
// a private settings file in the user's configuration folder, never in the program: an INI file
// (the format QSettings reads) that is created with the defaults and mode 0600 when it is missing.
// The same file's [console] section holds what the console itself is to do (how many readers it
// lists), and its [window] section what the window remembers between runs (settings/
// WindowSettings.h).
//
// Section and key names match in any case, as INI files on Windows do. What the loader ignores
// or reads differently from how it is written (a name in another case, an unknown section or
// key, a key given twice) comes back as a warning naming the line, so that a mistyped key can
// no longer put the default write guard in place of the site's without a word.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/ReaderTable.h"
#include "settings/WindowSettings.h"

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

// The settings file is one the user may not write (SettingsFileIsReadOnly): it is left as it is.
class SettingsReadOnlyError : public SettingsError {
public:
    using SettingsError::SettingsError;
};

// t55console/t55console.ini in the user's configuration folder: $XDG_CONFIG_HOME, else
// $HOME/.config (on Windows %APPDATA%); a relative XDG_CONFIG_HOME is ignored. Throws
// SettingsError when neither is set.
std::filesystem::path SettingsFilePath();

// The most readers the max-readers setting may ask the reader list to hold.
inline constexpr std::size_t kMostMaxReaders = 1'000'000;

// Something in the settings file that is ignored or read otherwise than written. The text
// never holds a key's value.
struct SettingsWarning {
    std::filesystem::path file;
    int line = 0;  // 1 for the first line
    std::string text;
    // "settings file PATH, line N: TEXT"
    std::string Describe() const;
    bool operator==(const SettingsWarning&) const = default;
};

// [journal]: the file of every datagram and acknowledged report the console and `t55ctl watch`
// keep. The path empty is the default file (next to the console's other data).
inline constexpr std::uint64_t kMostJournalKeepDays = 36'500;
struct JournalSettings {
    bool enabled = true;  // false: acknowledge without keeping, as the console always did
    std::string path;
    bool fullSync = false;  // sync=full: every commit on the disk before the replies leave
    int keepDays = 90;
    std::uint64_t maxBytes = std::uint64_t{1} << 30;
    bool operator==(const JournalSettings&) const = default;
};

// A decimal number up to `most`, digits only; nullopt otherwise.
std::optional<std::uint64_t> ParseDecimalUpTo(std::string_view text, std::uint64_t most);
// A size in bytes: digits, then K, M, G or T (powers of 1024, either case) or nothing; at
// least 1 MiB. nullopt otherwise.
std::optional<std::uint64_t> ParseByteSize(std::string_view text);

// Everything the settings file holds, and what reading it found amiss, in line order.
struct Settings {
    KeySettings keys = DefaultKeySettings();
    std::size_t maxReaders = core::kDefaultMaxReaders;  // [console] max-readers
    // [console] mqtt-user and mqtt-password-file: the broker login of `t55ctl watch --mqtt` when
    // its options do not give one. The password itself stays in its own file.
    std::string mqttUser;
    std::string mqttPasswordFile;
    std::vector<SettingsWarning> warnings;
    JournalSettings journal;  // [journal]
    WindowSettings window;    // [window]
    // What the [window] section holds amiss. Never in `warnings`: the section is the console's
    // own memory, and a broken one is only logged and falls back to the start texts.
    std::vector<SettingsWarning> windowProblems;
};

// Reads the settings file, first creating it (and its folder, mode 0700) with the defaults and
// mode 0600 when it is missing. A file that exists is never written or given another mode here;
// a link is read through, and a link that leads to no file is refused rather than followed to
// create one. A key the file lacks takes its default, and so does a
// max-readers that is not a number from 1 to kMostMaxReaders (with a warning). When a key is
// given twice the last one counts, as it always has here. Throws SettingsError when the file
// cannot be read, a line cannot be parsed (the message names it: a line longer than the
// parser's line buffer is such a line, unless it is a comment) or a key's value is malformed.
Settings LoadSettings(const std::filesystem::path& path);
Settings LoadSettings();

// Eight hexadecimal digits, either case, first byte first ("0A1B2C3D"); nullopt otherwise.
std::optional<std::array<std::uint8_t, 4>> ParseWriteGuard(std::string_view text);
// The eight uppercase digits of a WriteGuard.
std::string WriteGuardText(const std::array<std::uint8_t, 4>& guard);

}  // namespace t55::settings
