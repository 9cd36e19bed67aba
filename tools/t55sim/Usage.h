// The text t55sim help prints. It is the tool's documentation: the README and the tests quote
// it, so a change here is a change of the command-line contract.
#pragma once

#include <string_view>

namespace t55::simtool {

extern const std::string_view kUsage;

}  // namespace t55::simtool
