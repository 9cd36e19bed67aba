// The UDP socket of search and send.
#include "tools/t55ctl/UdpSend.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "net/SocketOptions.h"

namespace t55::ctl {
namespace {

// How long a send waits for room in a full send queue before it gives up.
constexpr int kSendRoomWaitMs = 5000;

}  // namespace

SocketGuard::~SocketGuard() {
    net::CloseSocket(descriptor_);
}

int SendTo(int fd, std::span<const std::uint8_t> bytes, std::uint32_t address, std::uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(address);
    bool waited = false;
    for (;;) {
        if (sendto(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL,
                   reinterpret_cast<const sockaddr*>(&to), sizeof to) >= 0) {
            return 0;
        }
        const int error = errno;
        if (error == EINTR) {
            continue;
        }
        if ((error == EAGAIN || error == EWOULDBLOCK) && !waited) {
            // Once only, so that a queue that never drains cannot hold the program.
            waited = true;
            pollfd room{fd, POLLOUT, 0};
            poll(&room, 1, kSendRoomWaitMs);
            continue;
        }
        return error;
    }
}

std::string SendFailureText(int error, bool broadcast) {
    std::string text = std::strerror(error);
    if (error == ENETUNREACH) {
        text +=
            broadcast
                ? " (no route for the broadcast: is a network adapter up, with a default route?)"
                : " (no route to that address: is a network adapter up, with a route to it?)";
    }
    return text;
}

}  // namespace t55::ctl
