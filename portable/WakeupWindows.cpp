#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <initializer_list>

#include "portable/LoopbackWindows.h"
#include "portable/Wakeup.h"

namespace t55::portable {
namespace {

std::atomic<Wakeup*> stopWakeup{nullptr};

BOOL WINAPI OnConsoleEvent(DWORD /*event*/) {
    Wakeup* wakeup = stopWakeup.load();
    if (wakeup == nullptr) {
        return FALSE;
    }
    wakeup->Wake();
    return TRUE;
}

}  // namespace

Wakeup::Wakeup() {
    SOCKET reader = INVALID_SOCKET;
    SOCKET writer = INVALID_SOCKET;
    if (LoopbackPair(SOCK_DGRAM, reader, writer)) {
        reader_ = static_cast<long long>(reader);
        writer_ = static_cast<long long>(writer);
    }
}

Wakeup::~Wakeup() {
    if (stopWakeup.load() == this) {
        WakeOnStopRequests(nullptr);
    }
    for (const long long s : {reader_, writer_}) {
        if (s >= 0) {
            ::closesocket(static_cast<SOCKET>(s));
        }
    }
}

void Wakeup::Wake() {
    if (writer_ >= 0) {
        const char one = 1;
        ::send(static_cast<SOCKET>(writer_), &one, 1, 0);
    }
}

bool Wakeup::Take() {
    bool any = false;
    char bytes[64];
    while (reader_ >= 0 && ::recv(static_cast<SOCKET>(reader_), bytes, sizeof bytes, 0) > 0) {
        any = true;
    }
    return any;
}

void WakeOnStopRequests(Wakeup* wakeup) {
    const Wakeup* before = stopWakeup.exchange(wakeup);
    if (before == nullptr && wakeup != nullptr) {
        ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    } else if (before != nullptr && wakeup == nullptr) {
        ::SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    }
}

}  // namespace t55::portable
