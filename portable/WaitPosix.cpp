#include "portable/Wait.h"

#include <poll.h>

namespace t55::portable {

bool WaitReadable(long long descriptor, int timeoutMs) {
    pollfd watched{static_cast<int>(descriptor), POLLIN, 0};
    return ::poll(&watched, 1, timeoutMs) == 1;
}

}  // namespace t55::portable
