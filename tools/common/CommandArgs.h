// Command-line options of the tools: --name value, --name=value, "--" ending the options.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "settings/KeySettings.h"

namespace t55::tools {

// The call's words are off: the tool prints the message and exits with 2.
struct UsageError {
    std::string message;
};

inline constexpr int kExitOk = 0;
inline constexpr int kExitUsage = 2;

using OptionNames = std::set<std::string, std::less<>>;

// Options by name (without "--") and the positional arguments, in order. A repeatable option
// keeps all its values, in the order given, apart from the others; a flag has no value.
struct ParsedArgs {
    std::map<std::string, std::string, std::less<>> options;
    std::map<std::string, std::vector<std::string>, std::less<>> repeated;
    OptionNames flags;
    std::vector<std::string> positional;

    std::optional<std::string> Option(std::string_view name) const;
    // The values of a repeatable option; none when it was not given.
    std::vector<std::string> Values(std::string_view name) const;
    bool Flag(std::string_view name) const { return flags.contains(name); }
};

// The names a command takes besides its ordinary options (`known`, given at most once, each
// with a value).
struct MoreOptions {
    OptionNames repeatable;  // with a value, any number of times
    OptionNames flags;       // without a value ("--name=x" is refused), at most once
};

// Parses args[first...]. An option's value is the next argument whatever it begins with, so
// negative numbers and texts starting with "-" pass. Unknown options, a missing value and an
// option given twice (which value was meant?) are usage errors, except for repeatable ones.
ParsedArgs ParseArgs(const std::vector<std::string>& args, std::size_t first,
                     const OptionNames& known, const MoreOptions& more = {});

// Decimal digits only (no sign, spaces or base prefix), at most `max`.
std::optional<unsigned> ParseDecimal(std::string_view text, unsigned max);

// A port or another 16-bit number given as --name: 0 to 65535.
std::uint16_t ParseU16Option(std::string_view name, const std::string& text);

std::string Quoted(std::string_view text);

// --NAME's text as the four texts of an address, split on "." and left as typed: the window's
// checks read them as its octet boxes hold them ("010", " 1" and "$FF" included). Throws
// UsageError unless there are exactly four parts.
std::array<std::string, 4> OctetTextsOption(std::string_view name, std::string_view text);

// --write-guard HEX8: the four WriteGuard bytes as 8 hexadecimal digits, first byte first.
// Throws UsageError for any other text.
std::array<std::uint8_t, 4> ParseWriteGuardOption(const std::string& text);

// The settings file's keys, after writing each of its warnings on `err` as one line
// ("PROGRAM: warning: settings file ..."). Throws settings::SettingsError.
settings::KeySettings LoadKeysTelling(std::string_view program, std::ostream& err);

bool IsHelpFlag(std::string_view arg);

// One command of a tool: runs on all arguments (args[0] is the command's name), writes its
// output to `out` and throws UsageError for a call whose words are off, before it has
// written anything.
using Command = std::function<int(const std::vector<std::string>& args, std::ostream& out)>;
using Commands = std::map<std::string, Command, std::less<>>;

// The help a tool prints for the words of a help request: none, its list of commands; else a
// command's name and what follows it. Nothing when it has no help by that name.
using HelpTopics = std::function<std::optional<std::string>(const std::vector<std::string>& topic)>;

// Runs the command that args[0] names. "help", "--help" and "-h" print the list of commands,
// "help WORDS" the help of WORDS, and a command or its first word followed by a help flag the
// help of the two words, else of the command. "--version" prints the program's name and version.
// A usage error prints "<program>: message" and a hint on `err` and gives kExitUsage, with nothing
// on `out`.
int RunCommands(std::string_view program, const HelpTopics& help, const Commands& commands,
                const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The project's version, as the tools print it.
std::string_view Version();

}  // namespace t55::tools
