// The one UDP socket that search and send each open: bound on 0.0.0.0 without sharing the port,
// broadcast allowed, and a datagram sent through it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace t55::ctl {

// Closes the socket on every way out.
class SocketGuard {
public:
    explicit SocketGuard(long long descriptor) : descriptor_(descriptor) {}
    ~SocketGuard();
    SocketGuard(const SocketGuard&) = delete;
    SocketGuard& operator=(const SocketGuard&) = delete;
    int Fd() const { return static_cast<int>(descriptor_); }

private:
    long long descriptor_;
};

// Sends one datagram to `address`:`port` (host order); 0 or the errno. The socket is
// non-blocking: a full send queue is waited for a bounded time before the send counts as failed.
int SendTo(int fd, std::span<const std::uint8_t> bytes, std::uint32_t address, std::uint16_t port);

// The system's text for a send's errno, with a hint when there is no route: a broadcast needs a
// default route (or an adapter that the socket is tied to).
std::string SendFailureText(int error, bool broadcast);

}  // namespace t55::ctl
