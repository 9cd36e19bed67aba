// The settings file of the values that act as keys.
#include "settings/KeySettings.h"

#include <ini.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>
#include <utility>

#include "core/HexText.h"
#include "settings/FileReplace.h"
#include "settings/WriteAll.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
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
constexpr std::string_view kConsoleSection = "console";
constexpr std::string_view kMaxReadersKey = "max-readers";
constexpr std::string_view kMqttUserKey = "mqtt-user";
constexpr std::string_view kMqttPasswordFileKey = "mqtt-password-file";
constexpr std::string_view kWindowSection = "window";
constexpr std::string_view kJournalSection = "journal";
constexpr std::string_view kJournalPathKey = "path";
constexpr std::string_view kJournalSyncKey = "sync";
constexpr std::string_view kJournalKeepDaysKey = "keep-days";
constexpr std::string_view kJournalMaxSizeKey = "max-size";
constexpr std::string_view kJournalEnabledKey = "enabled";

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
         << kCardPasswordKey << "=" << keys.cardPassword << "\n"
         << "[" << kConsoleSection << "]\n"
         << "; The most readers the reader list holds (1 to " << kMostMaxReaders
         << "). Beyond it new readers are not\n"
         << "; listed, only counted; a reader already listed is still updated.\n"
         << kMaxReadersKey << "=" << core::kDefaultMaxReaders << "\n";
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
    // Made only when missing, as O_EXCL does: of two programs starting at once, one writes it.
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        if (::GetLastError() == ERROR_FILE_EXISTS) {
            return;
        }
        throw SettingsError("cannot create the " + Describe(path));
    }
    DWORD written = 0;
    const bool saved =
        ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != 0 &&
        written == text.size();
    ::CloseHandle(file);
    if (!saved) {
        ::DeleteFileW(path.c_str());
        throw SettingsError("cannot write the " + Describe(path));
    }
#else
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST) {
            return;
        }
        throw SettingsError("cannot create the " + Describe(path) + ": " + std::strerror(errno));
    }
    if (const int saved = WriteAll(fd, text); saved != 0) {
        ::close(fd);
        ::unlink(path.c_str());
        throw SettingsError("cannot write the " + Describe(path) + ": " + std::strerror(saved));
    }
    if (::close(fd) != 0) {
        throw SettingsError("cannot write the " + Describe(path) + ": " + std::strerror(errno));
    }
#endif
}

// Names compare in any case, as on Windows; only ASCII letters have cases here.
bool SameName(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The sections the file may have and the keys in each, as the console writes them.
enum class Section { None, Keys, Console, Window, Journal, Unknown };
struct KnownKey {
    Section section;
    std::string_view name;
};
constexpr std::array<KnownKey, 11> kKnownKeys{{
    {Section::Keys, kWriteGuardKey},
    {Section::Keys, kAdminPasswordKey},
    {Section::Keys, kCardPasswordKey},
    {Section::Console, kMaxReadersKey},
    {Section::Console, kMqttUserKey},
    {Section::Console, kMqttPasswordFileKey},
    {Section::Journal, kJournalPathKey},
    {Section::Journal, kJournalSyncKey},
    {Section::Journal, kJournalKeepDaysKey},
    {Section::Journal, kJournalMaxSizeKey},
    {Section::Journal, kJournalEnabledKey},
}};

std::string_view SectionName(Section section) {
    switch (section) {
        case Section::Keys: return kSection;
        case Section::Window: return kWindowSection;
        case Section::Journal: return kJournalSection;
        case Section::Console:
        case Section::None:
        case Section::Unknown: break;
    }
    return kConsoleSection;
}

Section SectionOf(std::string_view name) {
    if (SameName(name, kSection)) {
        return Section::Keys;
    }
    if (SameName(name, kConsoleSection)) {
        return Section::Console;
    }
    if (SameName(name, kWindowSection)) {
        return Section::Window;
    }
    if (SameName(name, kJournalSection)) {
        return Section::Journal;
    }
    return Section::Unknown;
}

const KnownKey* FindKey(std::string_view name) {
    for (const KnownKey& key : kKnownKeys) {
        if (SameName(key.name, name)) {
            return &key;
        }
    }
    return nullptr;
}

// One value as the file gives it, with its line.
struct Given {
    std::string value;
    int line = 0;
};

// What the parser took from the file, and what it found amiss. inih counts lines but does not
// tell its handler which one it is on, and its line buffer has a fixed size that splits a
// longer line into several (each counted as a line). So the file is handed to inih line by line
// from here: one call per line, never more than fits, and the line number is this reader's.
class Reading {
public:
    Reading(const std::filesystem::path& path, std::string text)
        : path_(path), text_(std::move(text)) {}

    // inih's reader: the next line, ended by '\n', in at most size - 1 characters.
    static char* NextLine(char* buffer, int size, void* stream) {
        return static_cast<Reading*>(stream)->Next(buffer, size);
    }
    // inih's handler: one key and its value. The section inih names is the one this reader
    // followed, whose header line it knows.
    static int OnEntry(void* user, const char* /*section*/, const char* name, const char* value) {
        // A build of inih that also reports the start of a section passes no name then; the
        // reader has seen the section already.
        if (name != nullptr) {
            static_cast<Reading*>(user)->Entry(name, value);
        }
        return 1;
    }

    // The first line that cannot be used, and why (empty when only inih knows).
    std::optional<int> refusedLine;
    std::string refusedWhy;

    std::map<const KnownKey*, Given> values;
    std::vector<SettingsWarning> warnings;
    // The [window] section's keys, read apart from the others, and what is amiss in it.
    std::vector<WindowEntry> windowEntries;
    std::vector<SettingsWarning> windowProblems;

private:
    char* Next(char* buffer, int size) {
        if (next_ >= text_.size()) {
            return nullptr;
        }
        const std::size_t end = std::min(text_.find('\n', next_), text_.size());
        std::string_view line(text_.data() + next_, end - next_);
        next_ = end + 1;
        ++line_;
        // inih skips the byte order mark of the first line only.
        std::string_view start = line;
        if (line_ == 1 && start.starts_with("\xEF\xBB\xBF")) {
            start.remove_prefix(3);
        }
        while (!start.empty() && IsSpace(start.front())) {
            start.remove_prefix(1);
        }
        const bool comment = !start.empty() && (start.front() == ';' || start.front() == '#');
        // The line, its '\n' and the terminator must fit, or inih would read the rest of the
        // line as further lines.
        const bool fits = size >= 2 && line.size() <= static_cast<std::size_t>(size) - 2;
        const bool hasNul = line.find('\0') != std::string_view::npos;
        if (comment || !fits || hasNul) {
            if (!comment && !refusedLine) {
                refusedLine = line_;
                refusedWhy = hasNul ? "it holds a NUL byte"
                                    : "it is longer than " + std::to_string(size - 2) + " bytes";
            }
            // An empty line in its place keeps inih's count of lines the same as this one's.
            line = {};
        }
        // inih takes an indented line after a key for more of that key's value, even one
        // that looks like a section header.
        continuation_ = !line.empty() && !start.empty() && start.data() > line.data() && afterKey_;
        if (!line.empty() && !continuation_ && start.front() == '[') {
            SectionLine(start);
        }
        std::copy(line.begin(), line.end(), buffer);
        buffer[line.size()] = '\n';
        buffer[line.size() + 1] = '\0';
        return buffer;
    }

    // A section header as inih reads it: the name runs to the first ']', and one that an
    // inline comment (";" after a blank) cuts short is no header but a broken line.
    void SectionLine(std::string_view start) {
        for (std::size_t i = 1; i < start.size(); ++i) {
            if (start[i] == ';' && IsSpace(start[i - 1])) {
                return;
            }
            if (start[i] == ']') {
                const std::string_view name = start.substr(1, i - 1);
                section_ = SectionOf(name);
                afterKey_ = false;
                if (section_ == Section::Unknown) {
                    Warn("unknown section [" + std::string(name) +
                         "]: the lines in it are ignored");
                } else if (name != SectionName(section_)) {
                    Warn("[" + std::string(name) + "] is read as [" +
                         std::string(SectionName(section_)) + "]");
                }
                return;
            }
        }
    }

    void Entry(const char* name, const char* value) {
        afterKey_ = true;
        const std::string_view given(name);
        const KnownKey* key = FindKey(given);
        if (section_ == Section::Unknown) {
            return;  // said once, at the section
        }
        if (section_ == Section::Window) {
            if (key != nullptr) {
                // One of the site's keys in the wrong place is still said in the start box.
                warnings.push_back({path_, line_,
                                    "unknown key " + std::string(given) + " in [" +
                                        std::string(kWindowSection) +
                                        "] is ignored; it belongs under [" +
                                        std::string(SectionName(key->section)) + "]"});
                return;
            }
            windowEntries.push_back({std::string(given), value, line_});
            return;
        }
        if (section_ == Section::None) {
            Warn(std::string(given) + " is outside any section and is ignored" +
                 (key != nullptr
                      ? "; it belongs under [" + std::string(SectionName(key->section)) + "]"
                      : ""));
            return;
        }
        if (key == nullptr || key->section != section_) {
            Warn("unknown key " + std::string(given) + " in [" +
                 std::string(SectionName(section_)) + "] is ignored" +
                 (key != nullptr
                      ? "; it belongs under [" + std::string(SectionName(key->section)) + "]"
                      : ""));
            return;
        }
        if (given != key->name && !continuation_) {
            Warn(std::string(given) + " is read as " + std::string(key->name));
        }
        const auto earlier = values.find(key);
        if (earlier != values.end()) {
            Warn(continuation_
                     ? "this indented line is read as a new value of " + std::string(key->name) +
                           " (line " + std::to_string(earlier->second.line) + "), which it replaces"
                     : std::string(key->name) + " is given again (first at line " +
                           std::to_string(earlier->second.line) +
                           "); the value of this line is used");
        }
        values[key] = Given{value, line_};
    }

    void Warn(std::string text) {
        (section_ == Section::Window ? windowProblems : warnings)
            .push_back({path_, line_, std::move(text)});
    }

    std::filesystem::path path_;
    std::string text_;
    std::size_t next_ = 0;
    int line_ = 0;
    bool afterKey_ = false;      // a key was the last thing inih read in this section
    bool continuation_ = false;  // the current line continues the last key's value
    Section section_ = Section::None;
};

std::string ReadWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw SettingsError("cannot read the " + Describe(path));
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        throw SettingsError("cannot read the " + Describe(path));
    }
    return std::move(text).str();
}

// Decimal digits only, 1 to kMostMaxReaders.
std::optional<std::size_t> ParseMaxReaders(std::string_view text) {
    if (text.empty() || text.size() > 7) {
        return std::nullopt;
    }
    std::size_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::size_t>(c - '0');
    }
    if (value < 1 || value > kMostMaxReaders) {
        return std::nullopt;
    }
    return value;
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

std::string SettingsWarning::Describe() const {
    return "settings file " + file.string() + ", line " + std::to_string(line) + ": " + text;
}

std::optional<std::uint64_t> ParseDecimalUpTo(std::string_view text, std::uint64_t most) {
    if (text.empty() || text.size() > 20) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        if (value > (most - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

std::optional<std::uint64_t> ParseByteSize(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    int shift = 0;
    std::string_view digits = text;
    switch (text.back()) {
        case 'k':
        case 'K': shift = 10; break;
        case 'm':
        case 'M': shift = 20; break;
        case 'g':
        case 'G': shift = 30; break;
        case 't':
        case 'T': shift = 40; break;
        default: break;
    }
    if (shift != 0) {
        digits.remove_suffix(1);
    }
    const auto number = ParseDecimalUpTo(digits, (std::uint64_t{1} << (62 - shift)));
    if (!number) {
        return std::nullopt;
    }
    const std::uint64_t bytes = *number << shift;
    if (bytes < (std::uint64_t{1} << 20)) {
        return std::nullopt;
    }
    return bytes;
}

namespace {

// The [journal] section: a value that cannot be used keeps its default, with a warning.
template <class Given>
void ReadJournalSettings(const std::filesystem::path& path, const Given& given,
                         JournalSettings& journal, std::vector<SettingsWarning>& warnings) {
    const auto refuse = [&](const auto* value, std::string_view key, const std::string& wanted,
                            const std::string& used) {
        warnings.push_back({path, value->line,
                            std::string(key) + " \"" + value->value + "\" is not " + wanted + "; " +
                                used + " is used"});
    };
    if (const auto* value = given(kJournalPathKey)) {
        if (value->value.empty()) {
            refuse(value, kJournalPathKey, "a file", "the default file");
        } else {
            journal.path = value->value;
        }
    }
    if (const auto* value = given(kJournalSyncKey)) {
        if (SameName(value->value, "normal")) {
            journal.fullSync = false;
        } else if (SameName(value->value, "full")) {
            journal.fullSync = true;
        } else {
            refuse(value, kJournalSyncKey, "normal or full", "normal");
        }
    }
    if (const auto* value = given(kJournalKeepDaysKey)) {
        if (const auto days = ParseDecimalUpTo(value->value, kMostJournalKeepDays);
            days && *days > 0) {
            journal.keepDays = static_cast<int>(*days);
        } else {
            refuse(value, kJournalKeepDaysKey,
                   "a number of days from 1 to " + std::to_string(kMostJournalKeepDays),
                   std::to_string(journal.keepDays));
        }
    }
    if (const auto* value = given(kJournalMaxSizeKey)) {
        if (const auto bytes = ParseByteSize(value->value)) {
            journal.maxBytes = *bytes;
        } else {
            refuse(value, kJournalMaxSizeKey, "a size such as 500M or 2G (at least 1M)",
                   std::to_string(journal.maxBytes >> 20) + "M");
        }
    }
    if (const auto* value = given(kJournalEnabledKey)) {
        if (SameName(value->value, "true")) {
            journal.enabled = true;
        } else if (SameName(value->value, "false")) {
            journal.enabled = false;
        } else {
            refuse(value, kJournalEnabledKey, "true or false", "true");
        }
    }
}

}  // namespace

Settings LoadSettings(const std::filesystem::path& path) {
    // A link that leads nowhere is said as such; creating the file it names could put the keys
    // anywhere the link was made to point.
    FollowedSettingsFile(path);
    CreateWithDefaults(path);
    // A folder can be opened and read as nothing, which would pass the defaults off as the
    // site's keys.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        throw SettingsError("the " + Describe(path) + " is not a file");
    }
    Reading reading(path, ReadWhole(path));
    const int result = ini_parse_stream(&Reading::NextLine, &reading, &Reading::OnEntry, &reading);
    if (result < 0) {
        throw SettingsError("cannot read the " + Describe(path));
    }
    // Both inih and the reader count every line alike; the first refusal of either counts.
    if (reading.refusedLine && (result == 0 || *reading.refusedLine <= result)) {
        throw SettingsError("the " + Describe(path) + " cannot be read at line " +
                            std::to_string(*reading.refusedLine) + ": " + reading.refusedWhy);
    }
    if (result > 0) {
        throw SettingsError("the " + Describe(path) + " cannot be read at line " +
                            std::to_string(result));
    }
    Settings settings;
    const auto given = [&](std::string_view name) -> const Given* {
        const auto found = reading.values.find(FindKey(name));
        return found == reading.values.end() ? nullptr : &found->second;
    };
    if (const Given* guardText = given(kWriteGuardKey)) {
        const auto guard = ParseWriteGuard(guardText->value);
        if (!guard) {
            // The text is not echoed: a mistyped guard is still most of the site's key.
            throw SettingsError("the " + Describe(path) + " gives " + std::string(kWriteGuardKey) +
                                " at line " + std::to_string(guardText->line) +
                                " as something else than 8 hexadecimal digits");
        }
        settings.keys.writeGuard = *guard;
    }
    if (const Given* password = given(kAdminPasswordKey)) {
        settings.keys.adminPassword = password->value;
    }
    if (const Given* password = given(kCardPasswordKey)) {
        settings.keys.cardPassword = password->value;
    }
    if (const Given* maxReaders = given(kMaxReadersKey)) {
        if (const auto value = ParseMaxReaders(maxReaders->value)) {
            settings.maxReaders = *value;
        } else {
            reading.warnings.push_back({path, maxReaders->line,
                                        std::string(kMaxReadersKey) + " \"" + maxReaders->value +
                                            "\" is not a number from 1 to " +
                                            std::to_string(kMostMaxReaders) + "; " +
                                            std::to_string(core::kDefaultMaxReaders) + " is used"});
        }
    }
    if (const Given* user = given(kMqttUserKey)) {
        settings.mqttUser = user->value;
    }
    if (const Given* file = given(kMqttPasswordFileKey)) {
        settings.mqttPasswordFile = file->value;
    }
    ReadJournalSettings(path, given, settings.journal, reading.warnings);
    // In line order: the value checks come after the whole file was read.
    std::stable_sort(
        reading.warnings.begin(), reading.warnings.end(),
        [](const SettingsWarning& a, const SettingsWarning& b) { return a.line < b.line; });
    settings.warnings = std::move(reading.warnings);
    settings.window = ReadWindowSettings(path, reading.windowEntries, reading.windowProblems);
    std::stable_sort(
        reading.windowProblems.begin(), reading.windowProblems.end(),
        [](const SettingsWarning& a, const SettingsWarning& b) { return a.line < b.line; });
    settings.windowProblems = std::move(reading.windowProblems);
    return settings;
}

Settings LoadSettings() {
    return LoadSettings(SettingsFilePath());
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
