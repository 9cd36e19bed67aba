#include "portable/Wait.h"

#include <winsock2.h>

namespace t55::portable {

bool WaitReadable(long long descriptor, int timeoutMs) {
    WSAPOLLFD watched{static_cast<SOCKET>(descriptor), POLLRDNORM, 0};
    return ::WSAPoll(&watched, 1, timeoutMs) == 1;
}

}  // namespace t55::portable
