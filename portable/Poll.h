// Waiting on several sockets (and, on POSIX, any descriptor) at once: poll, or WSAPoll on
// Windows, where standard input and stop requests reach the wait as sockets of their own
// (Input.h, Wakeup.h).
#pragma once

#include <cstddef>

namespace t55::portable {

inline constexpr short kReadable = 0x1;
inline constexpr short kWritable = 0x2;
inline constexpr short kFailed = 0x4;  // an error or a hang-up: a read says which

struct Watched {
    long long descriptor = -1;  // a negative one is passed over, as poll does
    short wanted = 0;           // kReadable | kWritable
    short ready = 0;            // set by Poll
};

// Waits up to `timeoutMs` (-1: without end) until one of them is ready; gives how many are, or
// -1 with errno set (EINTR when a signal cut the wait short).
int Poll(Watched* watched, std::size_t count, int timeoutMs);

}  // namespace t55::portable
