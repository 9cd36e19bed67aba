// The test's side of the loopback: a plain UDP socket that sends datagrams and takes them in.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Patience.h"

namespace t55::testing {

// Lowercase hexadecimal pairs, written here rather than taken from the code under test.
inline std::string Hex(const std::vector<std::uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t b : bytes) {
        // High half first, then the low one, so the byte 0xA5 becomes "a5". No bytes give an empty
        // text.
        text += digits[b >> 4];
        text += digits[b & 0x0F];
    }
    return text;
}

// Takes a dotted IPv4 address, not a host name, and the port in host byte order; htons turns it
// round for the kernel.
inline sockaddr_in Endpoint(const std::string& address, std::uint16_t port) {
    sockaddr_in endpoint{};
    endpoint.sin_family = AF_INET;
    endpoint.sin_port = htons(port);
    inet_pton(AF_INET, address.c_str(), &endpoint.sin_addr);
    return endpoint;
}

struct Datagram {
    std::string from;
    std::uint16_t port = 0;
    std::string hex;
};

class TestSocket {
public:
    explicit TestSocket(const std::string& address = "127.0.0.1", std::uint16_t port = 0) {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const sockaddr_in local = Endpoint(address, port);
        // A refused bind does not fail the test here. It is only recorded, and Bound() tells the
        // caller.
        bound_ = bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
        sockaddr_in actual{};
        socklen_t length = sizeof actual;
        // With port 0 the kernel picks the port at bind, so the number has to be read back from
        // the socket.
        getsockname(fd_, reinterpret_cast<sockaddr*>(&actual), &length);
        port_ = ntohs(actual.sin_port);
    }
    ~TestSocket() { close(fd_); }
    // The destructor closes the descriptor, so a copy would close it a second time.
    TestSocket(const TestSocket&) = delete;
    TestSocket& operator=(const TestSocket&) = delete;

    bool Bound() const { return bound_; }
    std::uint16_t Port() const { return port_; }
    int Descriptor() const { return fd_; }

    void AllowBroadcast() {
        const int on = 1;
        // The kernel refuses a datagram to a broadcast address until the socket has this option.
        setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    }

    void SendTo(const std::vector<std::uint8_t>& bytes, const std::string& address,
                std::uint16_t port) {
        const sockaddr_in to = Endpoint(address, port);
        // A short or failed send is a fatal failure, but it returns from SendTo only; the calling
        // test goes on.
        ASSERT_EQ(sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                         sizeof to),
                  static_cast<ssize_t>(bytes.size()));
    }
    void SendTo(const std::vector<std::uint8_t>& bytes, std::uint16_t port) {
        SendTo(bytes, "127.0.0.1", port);
    }

    std::optional<Datagram> Receive(std::chrono::milliseconds limit = kPatience) {
        pollfd ready{fd_, POLLIN, 0};
        // A limit of 0 only looks at what is already queued; a negative one waits without end.
        if (poll(&ready, 1, static_cast<int>(limit.count())) != 1) {
            return std::nullopt;
        }
        // Larger than any UDP payload over IPv4 (65507 bytes), so nothing is cut off. An empty
        // datagram still counts as received, with an empty hex.
        std::vector<std::uint8_t> buffer(65536);
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t size = recvfrom(fd_, buffer.data(), buffer.size(), 0,
                                      reinterpret_cast<sockaddr*>(&from), &length);
        if (size < 0) {
            return std::nullopt;
        }
        buffer.resize(static_cast<std::size_t>(size));
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
        return Datagram{text, ntohs(from.sin_port), Hex(buffer)};
    }

private:
    int fd_ = -1;
    bool bound_ = false;
    std::uint16_t port_ = 0;
};

// A port nobody holds on `address` right now: bind port 0 and read back what the kernel chose.
inline std::uint16_t FreePort(const std::string& address = "127.0.0.1") {
    // The probe's destructor releases the port on return, which lets the caller bind it.
    const TestSocket probe(address);
    return probe.Port();
}

}  // namespace t55::testing
