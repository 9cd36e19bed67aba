// In a forked child: replaces the process with a program; never returns.
#pragma once

#include <unistd.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

extern char** environ;

namespace t55::testing {

// Variables that a child gets on top of the test's own environment: {name, value}.
using Environment = std::vector<std::pair<std::string, std::string>>;

// The test's environment with `overrides` set, a variable of the same name replaced, as the
// "NAME=value" texts that exec takes. Built before the fork.
inline std::vector<std::string> EnvironmentWith(const Environment& overrides) {
    std::vector<std::string> texts;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const std::string_view name = text.substr(0, text.find('='));
        bool replaced = false;
        for (const auto& [overridden, value] : overrides) {
            replaced = replaced || name == overridden;
        }
        if (!replaced) {
            texts.emplace_back(text);
        }
    }
    for (const auto& [name, value] : overrides) {
        texts.push_back(name + "=" + value);
    }
    return texts;
}

// `words[0]` is the program, looked up on PATH unless it names a path, and also its argv[0].
// With `environment` ("NAME=value" texts) the program gets exactly those variables, else the
// test's own.
[[noreturn]] inline void ExecCommand(const std::vector<std::string>& words,
                                     const std::vector<std::string>* environment = nullptr) {
    std::vector<char*> argv;
    for (const auto& w : words) {
        argv.push_back(const_cast<char*>(w.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    if (environment != nullptr) {
        for (const auto& text : *environment) {
            envp.push_back(const_cast<char*>(text.c_str()));
        }
        envp.push_back(nullptr);
    }
    if (!words.empty()) {
        if (environment != nullptr) {
            execvpe(argv[0], argv.data(), envp.data());
        } else {
            execvp(argv[0], argv.data());
        }
    }
    _exit(127);
}

// `path` run on `args` (without the program name).
[[noreturn]] inline void ExecProgram(const char* path, const std::vector<std::string>& args) {
    std::vector<std::string> words{path};
    words.insert(words.end(), args.begin(), args.end());
    ExecCommand(words);
}

}  // namespace t55::testing
