// Waiting on a socket on either system (poll, or WSAPoll on Windows).
#pragma once

namespace t55::portable {

// Waits up to `timeoutMs` (-1: without end) until the socket has a datagram or an error to
// read; whether it has. A signal that cuts the wait short counts as nothing there.
bool WaitReadable(long long descriptor, int timeoutMs);

}  // namespace t55::portable
