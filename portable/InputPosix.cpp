#include <unistd.h>

#include "portable/Input.h"

namespace t55::portable {

long long StandardInputDescriptor() {
    return STDIN_FILENO;
}

long ReadStandardInput(char* buffer, std::size_t size) {
    return static_cast<long>(::read(STDIN_FILENO, buffer, size));
}

}  // namespace t55::portable
