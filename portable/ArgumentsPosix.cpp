#include "portable/Arguments.h"

namespace t55::portable {

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

void SetUpStandardStreams() {}

}  // namespace t55::portable
