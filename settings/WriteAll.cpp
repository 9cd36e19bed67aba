// Writing a whole text to an open file descriptor.
#include "settings/WriteAll.h"

#if !defined(_WIN32)
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace t55::settings {

int WriteAll(int fd, std::string_view text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        written += static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace t55::settings
#endif
