// t55sim: virtual card readers; for now it prints the reports a reader would send.
#include <iostream>
#include <string>
#include <vector>

#include "tools/t55sim/CommandLine.h"

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> args(argv + 1, argv + argc);
    return t55::simtool::RunCommandLine(args, std::cout, std::cerr);
}
