// t55sim's command line called in process, its output and errors caught.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "tools/t55sim/CommandLine.h"

namespace t55::testing {

struct Printed {
    int exitCode;
    std::string out;
    std::string err;
};

inline Printed Call(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    const int code = t55::simtool::RunCommandLine(args, out, err);
    return {code, out.str(), err.str()};
}

}  // namespace t55::testing
