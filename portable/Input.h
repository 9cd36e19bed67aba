// Standard input as something a wait over sockets (Poll.h) can watch. On POSIX it is
// descriptor 0 as it is. On Windows, where a wait takes sockets only, a thread of its own reads
// standard input, once asked for, and hands what it reads on through a loopback connection.
#pragma once

#include <cstddef>

namespace t55::portable {

// The descriptor to watch for input; -1 when it cannot be had (errno says why).
long long StandardInputDescriptor();

// Reads what standard input holds now, as read() does: the number of bytes, 0 at its end, or
// -1 with errno set (EAGAIN: nothing there yet).
long ReadStandardInput(char* buffer, std::size_t size);

}  // namespace t55::portable
