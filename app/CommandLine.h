// The console's command line, read before Qt is started: so that --help, --version and a
// mistyped argument are answered on a terminal without a display.
#pragma once

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>
#include <string_view>

namespace t55::app {

struct CommandLine {
    enum class Action { Run, Help, Version, Unknown };
    Action action = Action::Run;
    bool demo = false;
    std::string language;  // --lang's value, empty when not given
    std::string unknown;   // the first argument that is neither the console's nor Qt's
};

// Whether any of the arguments is one of `names`.
inline bool HasArgument(int argc, char** argv, std::initializer_list<std::string_view> names) {
    for (int i = 1; i < argc; ++i) {
        if (std::find(names.begin(), names.end(), std::string_view(argv[i])) != names.end()) {
            return true;
        }
    }
    return false;
}

namespace detail {

// The options QApplication takes out of the arguments itself (with the X11 platform's), each
// with one dash or two.
inline constexpr std::array<std::string_view, 16> kQtOptionsWithValue{
    "platform",      "platformpluginpath",
    "platformtheme", "plugin",
    "session",       "qwindowgeometry",
    "geometry",      "qwindowtitle",
    "title",         "qwindowicon",
    "icon",          "style",
    "stylesheet",    "display",
    "name",          "visual"};
inline constexpr std::array<std::string_view, 5> kQtFlags{"reverse", "testability", "widgetcount",
                                                          "nograb", "dograb"};
// Given as -option=value.
inline constexpr std::array<std::string_view, 4> kQtJoinedOptions{
    "session=", "style=", "stylesheet=", "qmljsdebugger="};

template <std::size_t N>
bool OneOf(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace detail

inline CommandLine ParseCommandLine(int argc, char** argv) {
    CommandLine line;
    if (HasArgument(argc, argv, {"--help", "-h"})) {
        line.action = CommandLine::Action::Help;
        return line;
    }
    if (HasArgument(argc, argv, {"--version"})) {
        line.action = CommandLine::Action::Version;
        return line;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--demo") {
            line.demo = true;
            continue;
        }
        if (arg == "--lang" && i + 1 < argc) {
            line.language = argv[++i];
            continue;
        }
        if (arg.starts_with("--lang=")) {
            line.language = std::string(arg.substr(7));
            continue;
        }
        std::string_view name = arg;
        if (name.starts_with("--")) {
            name.remove_prefix(2);
        } else if (name.starts_with("-")) {
            name.remove_prefix(1);
        } else {
            name = {};
        }
        if (!name.empty() && detail::OneOf(detail::kQtOptionsWithValue, name)) {
            ++i;  // its value
            continue;
        }
        if (!name.empty() &&
            (detail::OneOf(detail::kQtFlags, name) ||
             std::any_of(detail::kQtJoinedOptions.begin(), detail::kQtJoinedOptions.end(),
                         [&](std::string_view prefix) { return name.starts_with(prefix); }))) {
            continue;
        }
        line.action = CommandLine::Action::Unknown;
        line.unknown = std::string(arg);
        return line;
    }
    return line;
}

}  // namespace t55::app
