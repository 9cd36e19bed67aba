// t55ctl: decode captured reader datagrams, build and send the console's requests, search for
// readers.
#include <iostream>
#include <string>
#include <vector>

#include "portable/Arguments.h"
#include "tools/t55ctl/CommandLine.h"
#if T55CTL_WATCH
#include "tools/t55ctl/Watch.h"
#endif

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    t55::portable::SetUpStandardStreams();
    const std::vector<std::string> args = t55::portable::Utf8Arguments(argc, argv);
#if T55CTL_WATCH
    return t55::ctl::RunCommandLine(args, std::cout, std::cerr, t55::ctl::Watch);
#else
    return t55::ctl::RunCommandLine(args, std::cout, std::cerr);
#endif
}
