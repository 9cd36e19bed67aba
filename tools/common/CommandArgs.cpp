// Command-line options of the tools.
#include "tools/common/CommandArgs.h"

#include <algorithm>
#include <charconv>
#include <ostream>

#include "core/ControlText.h"
#include "core/Licence.h"
#include "settings/KeySettings.h"

namespace t55::tools {

// Turns a tool's command line into parsed options, checked values and a command to run.
// RunCommands answers version and help requests itself and passes everything else to the handler
// found under the first argument. ParseArgs and the value parsers report bad input by throwing
// UsageError, which RunCommands turns into a message and an exit code when they run inside a
// handler. ParsedArgs keeps single, repeatable and valueless options apart, and looking up an
// absent one gives nullopt or an empty list, not an error.
std::optional<std::string> ParsedArgs::Option(std::string_view name) const {
    const auto it = options.find(name);
    return it == options.end() ? std::nullopt : std::optional<std::string>(it->second);
}

std::vector<std::string> ParsedArgs::Values(std::string_view name) const {
    const auto it = repeated.find(name);
    return it == repeated.end() ? std::vector<std::string>{} : it->second;
}

// Starts at index first, so a caller can step over command words. Options and positional arguments
// may be mixed, and positional ones keep their order.
ParsedArgs ParseArgs(const std::vector<std::string>& args, std::size_t first,
                     const OptionNames& known, const MoreOptions& more) {
    ParsedArgs parsed;
    bool optionsEnded = false;
    for (std::size_t i = first; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-", an empty string and single-dash words such as "-h" count as positional.
        // After "--" everything does, including a second "--".
        if (optionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            parsed.positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = arg.substr(2);
        std::optional<std::string> value;
        // Only the first "=" splits: "--text=a=b" gives the value "a=b". "--text=" gives an empty
        // value, which counts as given and does not take the next argument.
        if (const auto eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        }
        // Flags are looked up before the options with values, so a name in both sets acts as a
        // flag.
        if (more.flags.contains(name)) {
            if (value) {
                throw UsageError{"--" + name + " takes no value"};
            }
            if (!parsed.flags.insert(name).second) {
                throw UsageError{"--" + name + " is given more than once"};
            }
            continue;
        }
        const bool repeats = more.repeatable.contains(name);
        if (!repeats && !known.contains(name)) {
            throw UsageError{"unknown option --" + name};
        }
        if (!value) {
            if (i + 1 >= args.size()) {
                throw UsageError{"--" + name + " needs a value"};
            }
            // The next argument is taken whatever it looks like, even with leading dashes, and the
            // increment keeps the loop from reading it again as an option.
            value = args[++i];
        }
        if (repeats) {
            parsed.repeated[name].push_back(std::move(*value));
        } else if (!parsed.options.emplace(name, *value).second) {
            throw UsageError{"--" + name + " is given more than once"};
        }
    }
    return parsed;
}

// Gives nullopt unless the whole text is a decimal number up to max. Signs, spaces and trailing
// characters are refused, leading zeros are not: "007" is 7, "+7" and "7x" are nothing. A number
// too large for unsigned fails through ec, a smaller one above max through the last test.
std::optional<unsigned> ParseDecimal(std::string_view text, unsigned max) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || value > max) {
        return std::nullopt;
    }
    return value;
}

std::uint16_t ParseU16Option(std::string_view name, const std::string& text) {
    const auto value = ParseDecimal(text, 65535);
    if (!value) {
        throw UsageError{"--" + std::string(name) + " takes a number from 0 to 65535, not " +
                         Quoted(text)};
    }
    // Loses nothing, as the value is at most 65535 here.
    return static_cast<std::uint16_t>(*value);
}

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

std::array<std::string, 4> OctetTextsOption(std::string_view name, std::string_view text) {
    std::array<std::string, 4> octets;
    std::size_t start = 0;
    for (std::size_t i = 0; i < octets.size(); ++i) {
        const std::size_t dot = text.find('.', start);
        const bool last = i + 1 == octets.size();
        // The first three parts must end at a dot and the fourth must not. "1.2.3" fails at the
        // third part, "1.2.3.4.5" at the fourth.
        if (last != (dot == std::string_view::npos)) {
            throw UsageError{"--" + std::string(name) +
                             " takes an address of four parts joined by \".\" (A.B.C.D), not " +
                             Quoted(text)};
        }
        octets[i] = text.substr(start, last ? std::string_view::npos : dot - start);
        start = dot + 1;
    }
    return octets;
}

bool IsHelpFlag(std::string_view arg) {
    return arg == "--help" || arg == "-h";
}

std::string_view Version() {
    return T55_VERSION;
}

int RunCommands(std::string_view program, const HelpTopics& help, const Commands& commands,
                const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    try {
        if (args.empty()) {
            throw UsageError{"no command given"};
        }
        const std::string& name = args[0];
        if (name == "--version" && args.size() == 1) {
            out << program << ' ' << Version() << '\n' << core::kLicenceLine << '\n';
            return kExitOk;
        }
        if (name == "help" || IsHelpFlag(name)) {
            const std::vector<std::string> topic =
                name == "help" ? std::vector<std::string>(args.begin() + 1, args.end())
                               : std::vector<std::string>{};
            const std::optional<std::string> text = help(topic);
            if (!text) {
                std::string words;
                for (const std::string& word : topic) {
                    words += (words.empty() ? "" : " ") + word;
                }
                throw UsageError{"no help on " + Quoted(words)};
            }
            out << *text;
            return kExitOk;
        }
        const auto command = commands.find(name);
        if (command == commands.end()) {
            throw UsageError{"unknown command " + Quoted(name)};
        }
        // "t55ctl send beep --help", "t55ctl t55x7 config build --help": the help of the longest
        // run of command words that has one. Only words, so that "--text --help" still sends the
        // text "--help".
        const bool onlyWords = std::none_of(
            args.begin(), args.end() - 1, [](const std::string& a) { return a.starts_with('-'); });
        if (args.size() >= 2 && IsHelpFlag(args.back()) && onlyWords) {
            for (auto end = args.end() - 1; end != args.begin(); --end) {
                if (const std::optional<std::string> text = help({args.begin(), end})) {
                    out << *text;
                    return kExitOk;
                }
            }
        }
        return command->second(args, out);
    } catch (const UsageError& e) {
        // The message may quote what was typed or read: its controls never act on a terminal.
        err << program << ": " << core::EscapeControlCharacters(e.message) << "\n"
            << "Try '" << program << " help'.\n";
        return kExitUsage;
    }
}

std::array<std::uint8_t, 4> ParseWriteGuardOption(const std::string& text) {
    const auto guard = settings::ParseWriteGuard(text);
    if (!guard) {
        throw UsageError{
            "--write-guard takes 8 hexadecimal digits, first byte first (0A1B2C3D), not " +
            Quoted(text)};
    }
    return *guard;
}

settings::KeySettings LoadKeysTelling(std::string_view program, std::ostream& err) {
    settings::Settings loaded = settings::LoadSettings();
    for (const settings::SettingsWarning& warning : loaded.warnings) {
        err << program << ": warning: " << core::EscapeControlCharacters(warning.Describe())
            << '\n';
    }
    return loaded.keys;
}

}  // namespace t55::tools
