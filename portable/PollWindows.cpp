#include <winsock2.h>

#include <cerrno>
#include <vector>

#include "portable/Poll.h"

namespace t55::portable {

int Poll(Watched* watched, std::size_t count, int timeoutMs) {
    // WSAPoll refuses an entry that is no socket, so the passed-over ones are left out.
    std::vector<WSAPOLLFD> fds;
    std::vector<std::size_t> index;
    for (std::size_t i = 0; i < count; ++i) {
        watched[i].ready = 0;
        if (watched[i].descriptor < 0) {
            continue;
        }
        const short wanted = watched[i].wanted;
        fds.push_back({static_cast<SOCKET>(watched[i].descriptor),
                       static_cast<short>(((wanted & kReadable) != 0 ? POLLRDNORM : 0) |
                                          ((wanted & kWritable) != 0 ? POLLWRNORM : 0)),
                       0});
        index.push_back(i);
    }
    if (fds.empty()) {
        ::Sleep(timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
        return 0;
    }
    const int ready = ::WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), timeoutMs);
    if (ready < 0) {
        errno = ::WSAGetLastError() == WSAEINTR ? EINTR : EIO;
        return -1;
    }
    for (std::size_t k = 0; k < fds.size(); ++k) {
        const short got = fds[k].revents;
        watched[index[k]].ready =
            static_cast<short>(((got & POLLRDNORM) != 0 ? kReadable : 0) |
                               ((got & POLLWRNORM) != 0 ? kWritable : 0) |
                               ((got & (POLLERR | POLLHUP | POLLNVAL)) != 0 ? kFailed : 0));
    }
    return ready;
}

}  // namespace t55::portable
