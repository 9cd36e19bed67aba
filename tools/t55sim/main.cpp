// t55sim: virtual card readers: the reports they send, and a peer that plays them on a socket.
#include <iostream>
#include <string>
#include <vector>

#include "tools/t55sim/CommandLine.h"

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> args(argv + 1, argv + argc);
    return t55::simtool::RunCommandLine(args, std::cout, std::cerr);
}
