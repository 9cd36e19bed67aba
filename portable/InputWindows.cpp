#include <winsock2.h>
#include <windows.h>

#include <cerrno>
#include <thread>

#include "portable/Input.h"
#include "portable/LoopbackWindows.h"

namespace t55::portable {
namespace {

// The reading end of the connection that the input thread writes what it reads into; its end
// closes the connection, which the reader sees as the end of input.
SOCKET Bridge() {
    static const SOCKET reader = [] {
        SOCKET in = INVALID_SOCKET;
        SOCKET out = INVALID_SOCKET;
        if (!LoopbackPair(SOCK_STREAM, in, out)) {
            return INVALID_SOCKET;
        }
        std::thread([out] {
            const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
            static char chunk[65536];
            DWORD got = 0;
            while (input != nullptr && input != INVALID_HANDLE_VALUE &&
                   ::ReadFile(input, chunk, sizeof chunk, &got, nullptr) != 0 && got > 0) {
                for (DWORD sent = 0; sent < got;) {
                    const int wrote =
                        ::send(out, chunk + sent, static_cast<int>(got - sent), 0);
                    if (wrote <= 0) {
                        return;  // the reader is gone
                    }
                    sent += static_cast<DWORD>(wrote);
                }
            }
            ::shutdown(out, SD_SEND);
        }).detach();
        return in;
    }();
    return reader;
}

}  // namespace

long long StandardInputDescriptor() {
    const SOCKET reader = Bridge();
    if (reader == INVALID_SOCKET) {
        errno = EIO;
        return -1;
    }
    return static_cast<long long>(reader);
}

long ReadStandardInput(char* buffer, std::size_t size) {
    const SOCKET reader = Bridge();
    if (reader == INVALID_SOCKET) {
        errno = EIO;
        return -1;
    }
    const int got = ::recv(reader, buffer, static_cast<int>(size > 65536 ? 65536 : size), 0);
    if (got < 0) {
        errno = ErrnoOfWinsock(::WSAGetLastError());
        return -1;
    }
    return got;
}

}  // namespace t55::portable
