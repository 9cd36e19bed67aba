// In a forked child: replaces the process with a program; never returns.
#pragma once

#include <unistd.h>

#include <string>
#include <vector>

namespace t55::testing {

// `words[0]` is the program, looked up on PATH unless it names a path, and also its argv[0].
[[noreturn]] inline void ExecCommand(const std::vector<std::string>& words) {
    std::vector<char*> argv;
    for (const auto& w : words) {
        argv.push_back(const_cast<char*>(w.c_str()));
    }
    argv.push_back(nullptr);
    if (!words.empty()) {
        execvp(argv[0], argv.data());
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
