// Command-line options of the tools: --name value, --name=value, "--" ending the options.
#pragma once

#include <cstddef>
#include <cstdint>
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
inline constexpr int kExitRefused = 1;  // an input the console itself would refuse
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

}  // namespace t55::tools
