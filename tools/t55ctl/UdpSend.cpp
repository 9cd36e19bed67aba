// The UDP socket of search and send.
#include "tools/t55ctl/UdpSend.h"

#include <cerrno>
#include <cstring>

#include "net/SocketOptions.h"

namespace t55::ctl {
namespace {

// How long a send waits for room in a full send queue before it gives up.
constexpr std::chrono::milliseconds kSendRoomWait{5000};

}  // namespace

SocketGuard::~SocketGuard() {
    net::CloseSocket(descriptor_);
}

int SendTo(int fd, std::span<const std::uint8_t> bytes, std::uint32_t address, std::uint16_t port) {
    return net::SendDatagramTo(fd, address, port, bytes, kSendRoomWait);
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
