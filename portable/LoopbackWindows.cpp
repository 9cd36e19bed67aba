#include "portable/LoopbackWindows.h"

#include <ws2tcpip.h>

#include <cerrno>
#include <initializer_list>

namespace t55::portable {

bool StartWinsock() {
    static const bool started = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

int ErrnoOfWinsock(int error) {
    switch (error) {
    case WSAEWOULDBLOCK: return EAGAIN;
    case WSAEINTR: return EINTR;
    case WSAENOBUFS: return ENOBUFS;
    case WSAEMSGSIZE: return EMSGSIZE;
    case WSAEADDRINUSE: return EADDRINUSE;
    case WSAEADDRNOTAVAIL: return EADDRNOTAVAIL;
    case WSAENETUNREACH: return ENETUNREACH;
    case WSAEHOSTUNREACH: return EHOSTUNREACH;
    case WSAECONNRESET: return ECONNRESET;
    case WSAECONNREFUSED: return ECONNREFUSED;
    case WSAEACCES: return EACCES;
    case WSAEINVAL: return EINVAL;
    default: return EIO;
    }
}

bool LoopbackPair(int type, SOCKET& reader, SOCKET& writer) {
    reader = writer = INVALID_SOCKET;
    if (!StartWinsock()) {
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    const SOCKET first = ::socket(AF_INET, type, 0);
    const SOCKET second = ::socket(AF_INET, type, 0);
    const auto fail = [&] {
        for (const SOCKET s : {first, second}) {
            if (s != INVALID_SOCKET) {
                ::closesocket(s);
            }
        }
        return false;
    };
    if (first == INVALID_SOCKET || second == INVALID_SOCKET ||
        ::bind(first, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(first, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return fail();
    }
    if (type == SOCK_STREAM) {
        // `first` only listens: the accepted connection reads.
        if (::listen(first, 1) != 0 ||
            ::connect(second, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            return fail();
        }
        const SOCKET accepted = ::accept(first, nullptr, nullptr);
        ::closesocket(first);
        if (accepted == INVALID_SOCKET) {
            ::closesocket(second);
            return false;
        }
        reader = accepted;
    } else {
        if (::connect(second, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            return fail();
        }
        reader = first;
    }
    writer = second;
    u_long nonBlocking = 1;
    ::ioctlsocket(reader, static_cast<long>(FIONBIO), &nonBlocking);
    return true;
}

}  // namespace t55::portable
