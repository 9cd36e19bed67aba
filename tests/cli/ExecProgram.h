// In a forked child: replaces the process with `path` run on `args` (without the program
// name); never returns.
#pragma once

#include <unistd.h>

#include <string>
#include <vector>

namespace t55::testing {

[[noreturn]] inline void ExecProgram(const char* path, const std::vector<std::string>& args) {
    std::vector<char*> argv{const_cast<char*>(path)};
    for (const auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    execv(path, argv.data());
    _exit(127);
}

}  // namespace t55::testing
