// The Windows headers the network layer's Windows back ends use, in the order they must come,
// and without the `interface` macro they define: a plain word in this layer's own headers.
#pragma once

#if defined(_WIN32)

// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <mswsock.h>
#include <windows.h>
#include <iphlpapi.h>
#include <netioapi.h>
// clang-format on

#undef interface

#endif  // _WIN32
