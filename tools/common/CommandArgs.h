// Command-line options of the tools: --name value, --name=value, "--" ending the options.
#pragma once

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

namespace t55::tools {

// The call's words are off: the tool prints the message and exits with 2.
struct UsageError {
    std::string message;
};

inline constexpr int kExitOk = 0;
inline constexpr int kExitUsage = 2;

using OptionNames = std::set<std::string, std::less<>>;

// Options by name (without "--") and the positional arguments, in order.
struct ParsedArgs {
    std::map<std::string, std::string, std::less<>> options;
    std::vector<std::string> positional;

    std::optional<std::string> Option(std::string_view name) const;
};

// Parses args[first...]. An option's value is the next argument whatever it begins with, so
// negative numbers and texts starting with "-" pass. Unknown options, a missing value and an
// option given twice (which value was meant?) are usage errors.
ParsedArgs ParseArgs(const std::vector<std::string>& args, std::size_t first,
                     const OptionNames& known);

// Decimal digits only (no sign, spaces or base prefix), at most `max`.
std::optional<unsigned> ParseDecimal(std::string_view text, unsigned max);

// A port or another 16-bit number given as --name: 0 to 65535.
std::uint16_t ParseU16Option(std::string_view name, const std::string& text);

std::string Quoted(std::string_view text);

bool IsHelpFlag(std::string_view arg);

// One command of a tool: runs on all arguments (args[0] is the command's name), writes its
// output to `out` and throws UsageError for a call whose words are off, before it has
// written anything.
using Command = std::function<int(const std::vector<std::string>& args, std::ostream& out)>;
using Commands = std::map<std::string, Command, std::less<>>;

// Runs the command that args[0] names. "help", "--help", "-h", and a command or its first
// word followed by a help flag print `usage`; a usage error prints "<program>: message" and a
// hint on `err` and gives kExitUsage, with nothing on `out`.
int RunCommands(std::string_view program, std::string_view usage, const Commands& commands,
                const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace t55::tools
