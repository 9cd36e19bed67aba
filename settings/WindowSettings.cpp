// The [window] section of the settings file: read into what the window restores, and written
// back in place when the window closes.
#include "settings/WindowSettings.h"

#include <ini.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

#include "settings/FileReplace.h"
#include "settings/KeySettings.h"

namespace t55::settings {
namespace {

constexpr std::string_view kRememberKey = "remember";
constexpr std::string_view kRememberAddressingKey = "remember-addressing";
constexpr std::string_view kBroadcastKey = "broadcast";
constexpr std::string_view kReaderIpKey = "reader-ip";
constexpr std::string_view kMachineNumberKey = "machine-number";
constexpr std::string_view kPositionKey = "position";
constexpr std::string_view kSizeKey = "size";
constexpr std::array<std::string_view, 7> kKeys{kRememberKey, kRememberAddressingKey, kBroadcastKey,
                                                kReaderIpKey, kMachineNumberKey,      kPositionKey,
                                                kSizeKey};
// No desktop is wider or taller than this; a larger number is a broken value.
constexpr int kMostPixels = 100'000;

// Only the ASCII letters change ('A' is 65, 'a' is 97, hence 32). Bytes of UTF-8 sequences pass
// through untouched, whatever the locale.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

std::string Lowered(std::string_view text) {
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), Lower);
    return lowered;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// An empty text satisfies all_of, so it is the length check that refuses it; callers pass a
// `fewest` of at least 1 for that reason.
bool Digits(std::string_view text, std::size_t fewest, std::size_t most) {
    return text.size() >= fewest && text.size() <= most &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Accepts true, false, 1 and 0 in any case. Anything else, such as "yes", gives nullopt, which the
// caller reports instead of taking it as false.
std::optional<bool> ParseBool(std::string_view text) {
    const std::string lowered = Lowered(text);
    if (lowered == "true" || lowered == "1") {
        return true;
    }
    if (lowered == "false" || lowered == "0") {
        return false;
    }
    return std::nullopt;
}

// The whole text must be one decimal number within least to most, both included. from_chars takes
// a minus sign but neither a plus sign nor leading blanks, and it reports overflow as an error.
std::optional<int> ParseInt(std::string_view text, int least, int most) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // stop != end refuses trailing text: "12px" stops at 'p' after reading 12.
    if (text.empty() || error != std::errc() || stop != end || value < least || value > most) {
        return std::nullopt;
    }
    return value;
}

// Splits at the first separator and applies the same lower limit to both halves. "800x600" with
// 'x' gives {800, 600}; "800x600x2" leaves "600x2" for the second half, which ParseInt refuses.
// Blanks around the separator are refused too.
std::optional<std::array<int, 2>> ParsePair(std::string_view text, char separator, int least) {
    const std::size_t at = text.find(separator);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    const auto first = ParseInt(text.substr(0, at), least, kMostPixels);
    const auto second = ParseInt(text.substr(at + 1), least, kMostPixels);
    if (!first || !second) {
        return std::nullopt;
    }
    return std::array<int, 2>{*first, *second};
}

// Checks only the shape: four groups of 1 to 3 digits. The groups stay text, so leading zeros
// survive, and "999" passes because no range is checked.
std::optional<std::array<std::string, 4>> ParseReaderIp(std::string_view text) {
    std::array<std::string, 4> octets;
    std::size_t start = 0;
    for (std::size_t i = 0; i < octets.size(); ++i) {
        // The first three groups end at a dot, the last at the end of the text. A fifth group
        // therefore lands in the fourth: "1.2.3.4.5" leaves "4.5", which Digits refuses because of
        // its dot.
        const std::size_t end = i + 1 < octets.size() ? text.find('.', start) : text.size();
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view octet = text.substr(start, end - start);
        if (!Digits(octet, 1, 3)) {
            return std::nullopt;
        }
        octets[i] = std::string(octet);
        start = end + 1;
    }
    return octets;
}

// Whether inih gives `value` back exactly as it is written after "name=".
bool ReadsBackAsWritten(std::string_view value) {
    if (!value.empty() && (IsSpace(value.front()) || IsSpace(value.back()))) {
        return false;
    }
    // inih starts an inline comment at a ';' that follows a blank, so "a ;b" would come back as
    // "a", while "a;b" comes back whole. A line break would end the value early and turn the rest
    // into a line of its own.
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\n' || c == '\r' || c == '\0' || (c == ';' && i > 0 && IsSpace(value[i - 1]))) {
            return false;
        }
    }
    return true;
}

std::string SectionText(const WindowSettings& remembered) {
    std::ostringstream text;
    text << "[window]\n"
         << "; What the console's window remembers between runs, written when it closes.\n"
         << "; remember=false keeps it from restoring or saving anything; the addressing line\n"
         << "; (broadcast, reader IP, machine number) only with remember-addressing=true.\n"
         << kRememberKey << "=true\n"
         << kRememberAddressingKey << "=" << (remembered.remembersAddressing() ? "true" : "false")
         << "\n";
    if (remembered.broadcast && remembered.remembersAddressing()) {
        text << kBroadcastKey << "=" << (*remembered.broadcast ? "true" : "false") << "\n";
    }
    if (remembered.readerIp && remembered.remembersAddressing()) {
        const auto& octets = *remembered.readerIp;
        if (std::all_of(octets.begin(), octets.end(),
                        [](const std::string& o) { return Digits(o, 1, 3); })) {
            text << kReaderIpKey << "=" << octets[0] << "." << octets[1] << "." << octets[2] << "."
                 << octets[3] << "\n";
        }
    }
    if (remembered.machineNumber && remembered.remembersAddressing() &&
        Digits(*remembered.machineNumber, 1, 5)) {
        text << kMachineNumberKey << "=" << *remembered.machineNumber << "\n";
    }
    if (remembered.position) {
        text << kPositionKey << "=" << (*remembered.position)[0] << "," << (*remembered.position)[1]
             << "\n";
    }
    if (remembered.size) {
        text << kSizeKey << "=" << (*remembered.size)[0] << "x" << (*remembered.size)[1] << "\n";
    }
    for (const auto& [name, value] : remembered.values) {
        // The line, its '\n' and inih's terminator must fit inih's line buffer, or the whole file
        // could no longer be read at the next start.
        const bool fits = name.size() + 1 + value.size() + 2 <= INI_MAX_LINE;
        if (IsWindowValueName(name) && ReadsBackAsWritten(value) && fits) {
            text << Lowered(name) << "=" << value << "\n";
        }
    }
    return text.str();
}

// `text` is a view into the string given to Lines, without its '\n', so that string must outlive
// the Line. Blank lines and comments leave all three flags false.
struct Line {
    std::string_view text;
    bool header = false;
    bool window = false;  // a header of the [window] section
    bool key = false;     // a key, or more of a key's value
};

// The file's lines as inih reads them: section headers (a name up to the first ']', not cut by
// an inline comment, and not an indented line that continues a key's value), keys, and the rest.
std::vector<Line> Lines(std::string_view text) {
    std::vector<Line> lines;
    // Follows the same rule as Reading::Next in the key settings: after a key, an indented line
    // continues its value even if it looks like a header. If the two differed, saving could cut
    // the file at a place the loader does not see as a section.
    bool afterKey = false;
    std::size_t next = 0;
    while (next < text.size()) {
        const std::size_t end = std::min(text.find('\n', next), text.size());
        Line line{text.substr(next, end - next)};
        next = end + 1;
        std::string_view start = line.text;
        if (lines.empty() && start.starts_with("\xEF\xBB\xBF")) {
            start.remove_prefix(3);
        }
        const bool indented = !start.empty() && IsSpace(start.front());
        while (!start.empty() && IsSpace(start.front())) {
            start.remove_prefix(1);
        }
        // Blank lines and comments leave afterKey as it is, so an indented line after them still
        // continues the earlier key.
        if (start.empty() || start.front() == ';' || start.front() == '#') {
            lines.push_back(line);
            continue;
        }
        if (start.front() == '[' && !(indented && afterKey)) {
            for (std::size_t i = 1; i < start.size(); ++i) {
                if (start[i] == ';' && IsSpace(start[i - 1])) {
                    break;
                }
                if (start[i] == ']') {
                    line.header = true;
                    line.window = Lowered(start.substr(1, i - 1)) == "window";
                    break;
                }
            }
        }
        if (line.header) {
            afterKey = false;
        } else {
            // Continuation lines count as keys too, so a value that runs over several lines is
            // replaced as a whole.
            line.key = true;
            afterKey = true;
        }
        lines.push_back(line);
    }
    return lines;
}

// `text` with its [window] section replaced by `section`: from the header to the section's last
// key. The comments and blank lines after that are left, as they usually tell of what follows.
// A section given twice is replaced where it is first and dropped where it is again.
std::string WithWindowSection(std::string_view text, const std::string& section) {
    const std::vector<Line> lines = Lines(text);
    std::vector<bool> dropped(lines.size(), false);
    std::optional<std::size_t> first;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].window) {
            continue;
        }
        // Keeps the index of the first [window] header; later ones are only marked as dropped.
        first = first.value_or(i);
        std::size_t last = i;
        for (std::size_t j = i + 1; j < lines.size() && !lines[j].header; ++j) {
            if (lines[j].key) {
                last = j;
            }
        }
        std::fill(dropped.begin() + static_cast<std::ptrdiff_t>(i),
                  dropped.begin() + static_cast<std::ptrdiff_t>(last) + 1, true);
    }
    std::string result;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (first && i == *first) {
            result += section;
        }
        // Each kept line is ended by '\n' even if the last one in the file had none, so a section
        // added at the end starts on its own line. A '\r' before the '\n' is part of the line's
        // text and is kept.
        if (!dropped[i]) {
            result.append(lines[i].text);
            result += '\n';
        }
    }
    if (!first) {
        result += section;
    }
    return result;
}

std::string ReadWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // A file that cannot be opened sets failbit without eofbit and so throws. An empty file leaves
    // `in` good and gives an empty string.
    if (!in && !in.eof()) {
        throw SettingsError("cannot read the settings file " + path.string());
    }
    return std::move(text).str();
}

}  // namespace

// Exactly one dot, with something on both sides: "main.split" passes, while "main", ".split",
// "main." and "a.b.c" do not. The limited character set also keeps out '=', ':', ';', '[' and
// blanks, which inih would read as syntax.
bool IsWindowValueName(std::string_view name) {
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size() ||
        name.find('.', dot + 1) != std::string_view::npos) {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [](char c) {
        return c == '.' || c == '-' || c == '_' || (c >= '0' && c <= '9') ||
               (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
}

WindowSettings ReadWindowSettings(const std::filesystem::path& file,
                                  const std::vector<WindowEntry>& entries,
                                  std::vector<SettingsWarning>& problems) {
    const auto problem = [&](const WindowEntry& entry, const std::string& text) {
        problems.push_back({file, entry.line, text});
    };
    // When a key is given twice the last one counts, as everywhere in the file.
    std::map<std::string, const WindowEntry*> given;
    for (const WindowEntry& entry : entries) {
        const std::string name = Lowered(entry.name);
        const bool known = std::find(kKeys.begin(), kKeys.end(), name) != kKeys.end();
        if (!known && !IsWindowValueName(name)) {
            problem(entry, "unknown key " + entry.name + " in [window] is ignored");
            continue;
        }
        const auto earlier = given.find(name);
        if (earlier != given.end()) {
            problem(entry, entry.name + " is given again (first at line " +
                               std::to_string(earlier->second->line) +
                               "); the value of this line is used");
        }
        given[name] = &entry;
    }

    WindowSettings window;
    for (const auto& named : given) {
        const std::string& name = named.first;
        const WindowEntry& entry = *named.second;
        const std::string& value = entry.value;
        const auto skipped = [&](std::string_view what) {
            problem(entry, name + " \"" + value + "\" is not " + std::string(what) +
                               "; the start value is used");
        };
        if (name == kRememberKey) {
            if (const auto remember = ParseBool(value)) {
                window.remember = *remember;
            } else {
                skipped("true or false");
            }
        } else if (name == kRememberAddressingKey) {
            window.rememberAddressing = ParseBool(value);
            if (!window.rememberAddressing) {
                skipped("true or false");
            }
        } else if (name == kBroadcastKey) {
            window.broadcast = ParseBool(value);
            if (!window.broadcast) {
                skipped("true or false");
            }
        } else if (name == kReaderIpKey) {
            window.readerIp = ParseReaderIp(value);
            if (!window.readerIp) {
                skipped("four numbers of 1 to 3 digits joined by dots");
            }
        } else if (name == kMachineNumberKey) {
            if (Digits(value, 1, 5)) {
                window.machineNumber = value;
            } else {
                skipped("a number of 1 to 5 digits");
            }
        } else if (name == kPositionKey) {
            window.position = ParsePair(value, ',', -kMostPixels);
            if (!window.position) {
                skipped("two numbers X,Y");
            }
        } else if (name == kSizeKey) {
            window.size = ParsePair(value, 'x', 1);
            if (!window.size) {
                skipped("two numbers WIDTHxHEIGHT");
            }
        } else {
            window.values[name] = value;
        }
    }
    if (!window.remember) {
        WindowSettings off;
        off.remember = false;
        return off;
    }
    if (!window.remembersAddressing()) {
        // Left by an earlier run, or written by hand: the window starts with its start texts.
        const std::array<std::pair<std::string_view, bool>, 3> read{
            {{kBroadcastKey, window.broadcast.has_value()},
             {kReaderIpKey, window.readerIp.has_value()},
             {kMachineNumberKey, window.machineNumber.has_value()}}};
        for (const auto& [key, usable] : read) {
            const auto found = given.find(std::string(key));
            if (usable && found != given.end()) {
                problem(*found->second, std::string(key) +
                                            " is used only with remember-addressing=true; the "
                                            "start value is used");
            }
        }
        window.broadcast.reset();
        window.readerIp.reset();
        window.machineNumber.reset();
    }
    return window;
}

bool SaveWindowSettings(const std::filesystem::path& path, const WindowSettings& remembered) {
    if (!remembered.remember) {
        return false;
    }
    // Read again: the file may have been edited while the console ran, and a file that cannot
    // be read as settings is never written over.
    const WindowSettings now = LoadSettings(path).window;
    if (!now.remember) {
        return false;
    }
    WindowSettings written = remembered;
    if (now.rememberAddressing) {
        written.rememberAddressing = now.rememberAddressing;
    }
    ReplaceSettingsFile(path, WithWindowSection(ReadWhole(path), SectionText(written)));
    return true;
}

bool SettingsFileIsReadOnly(const std::filesystem::path& path) {
    return IsReadOnlyFile(path);
}

// Gives the spelling under which ReadWindowSettings stores a key in `values`: "Main.Split" is
// found as "main.split".
std::string ValueName(std::string_view name) {
    return Lowered(name);
}

}  // namespace t55::settings
