#include <poll.h>

#include <vector>

#include "portable/Poll.h"

namespace t55::portable {

int Poll(Watched* watched, std::size_t count, int timeoutMs) {
    std::vector<pollfd> fds(count);
    for (std::size_t i = 0; i < count; ++i) {
        const short wanted = watched[i].wanted;
        fds[i] = {watched[i].descriptor < 0 ? -1 : static_cast<int>(watched[i].descriptor),
                  static_cast<short>(((wanted & kReadable) != 0 ? POLLIN : 0) |
                                     ((wanted & kWritable) != 0 ? POLLOUT : 0)),
                  0};
    }
    const int ready = ::poll(fds.data(), fds.size(), timeoutMs);
    for (std::size_t i = 0; i < count; ++i) {
        const short got = ready > 0 ? fds[i].revents : 0;
        watched[i].ready = static_cast<short>(((got & POLLIN) != 0 ? kReadable : 0) |
                                              ((got & POLLOUT) != 0 ? kWritable : 0) |
                                              ((got & (POLLERR | POLLHUP | POLLNVAL)) != 0 ? kFailed : 0));
    }
    return ready;
}

}  // namespace t55::portable
