// t55sim: virtual card readers: the reports they send, and a peer that plays them on a socket.
#include <iostream>
#include <string>
#include <vector>

#include "portable/Arguments.h"
#include "tools/t55sim/CommandLine.h"

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    t55::portable::SetUpStandardStreams();
    const std::vector<std::string> args = t55::portable::Utf8Arguments(argc, argv);
    return t55::simtool::RunCommandLine(args, std::cout, std::cerr);
}
