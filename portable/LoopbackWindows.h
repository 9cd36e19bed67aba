// Pairs of loopback sockets, for what reaches a wait over sockets from elsewhere.
#pragma once

#include <winsock2.h>

namespace t55::portable {

// Winsock started once for the process; false when it cannot be.
bool StartWinsock();

// A connected pair over 127.0.0.1 of `type` (SOCK_STREAM or SOCK_DGRAM): what is sent on
// `writer` arrives on `reader`. False (both INVALID_SOCKET) when the system refused.
bool LoopbackPair(int type, SOCKET& reader, SOCKET& writer);

// The errno closest to a Winsock error.
int ErrnoOfWinsock(int error);

}  // namespace t55::portable
