// What the console remembers of its window between runs, in the settings file's [window]
// section: the window's place and size, the addressing line when asked to, and a key/value part
// that other windows keep their own choices in (named "owner.key", e.g. "traffic-log.kind").
//
// The section is the console's to rewrite: it is read at start and written back when the window
// closes. Nothing in it is a key of the site, so nothing in it may stop the console or ask the
// operator for anything: a value that cannot be used is skipped and said in `problems`, which
// go to the log and never into the start box.
#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace t55::settings {

struct SettingsWarning;

struct WindowSettings {
    // remember=false: nothing is restored at start and nothing saved at close.
    bool remember = true;
    // remember-addressing=true: the addressing line is restored and saved too; otherwise (false,
    // or not given) the window starts with its start texts every time. Empty when not given.
    std::optional<bool> rememberAddressing;
    bool remembersAddressing() const { return rememberAddressing.value_or(false); }
    // The addressing line: the broadcast tick, the four reader-IP octet texts (1 to 3 digits
    // each) and the machine-number text (1 to 5 digits), as the operator left them; only with
    // remember-addressing=true.
    std::optional<bool> broadcast;
    std::optional<std::array<std::string, 4>> readerIp;
    std::optional<std::string> machineNumber;
    // The window's client area: its top-left corner on the desktop and its size.
    std::optional<std::array<int, 2>> position;  // x, y
    std::optional<std::array<int, 2>> size;      // width, height
    // Other windows' choices, by "owner.key" in lower case; the values as given.
    std::map<std::string, std::string> values;  // keyed by ValueName

    bool operator==(const WindowSettings&) const = default;
};

// The name an "owner.key" choice is kept under in WindowSettings::values: names are read in any
// case, as INI files on Windows are.
std::string ValueName(std::string_view name);

// One key of the [window] section as the file gives it.
struct WindowEntry {
    std::string name;  // as written
    std::string value;
    int line = 0;
};

// The section's entries, in line order, made into what the window restores. A value that cannot
// be used is left out with a problem naming its line; remember=false leaves out everything else.
WindowSettings ReadWindowSettings(const std::filesystem::path& file,
                                  const std::vector<WindowEntry>& entries,
                                  std::vector<SettingsWarning>& problems);

// Whether a name belongs to the key/value part: "owner.key", both parts non-empty, of ASCII
// letters, digits, '-' and '_'.
bool IsWindowValueName(std::string_view name);

// Writes `remembered` as the [window] section of the settings file at `path`, leaving every other
// line as it is; a file without the section gets it at its end. The file is replaced at once
// (ReplaceSettingsFile: a link is followed and stays a link, the mode is kept less group and
// other access), so a program reading it meanwhile sees the old or the new text. Nothing is
// written when the file's own remember is false by now (it is read again first) or when
// remembered.remember is false; returns whether it was written. A remember-addressing the file
// gives by now counts over remembered's, and without it the addressing line is not written. A value
// the file could not give back as it is (a line break, a " ;" that would start a comment, blanks at
// either end, a line too long for the reader) is not written. Throws SettingsReadOnlyError for a
// file the user cannot write (see SettingsFileIsReadOnly), SettingsError when the file cannot be
// read as settings or cannot be replaced; the file is then left alone.
bool SaveWindowSettings(const std::filesystem::path& path, const WindowSettings& remembered);

// Whether the settings file at `path` (links followed) exists and is one the window's memory is
// never written to: its owner's write bit is clear, or a user other than root may not write it.
// Root's own access is not asked, as root may write any file.
bool SettingsFileIsReadOnly(const std::filesystem::path& path);

}  // namespace t55::settings
