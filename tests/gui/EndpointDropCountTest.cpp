// The real endpoint counts the datagrams it drops unread, for the status line: a datagram longer
// than it takes, and its own that came back to it.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QTest>
#include <cstdint>
#include <string>
#include <vector>

#include "net/QtUdpEndpoint.h"

namespace t55::net {
namespace {

using Bytes = std::vector<std::uint8_t>;

sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// A port nobody holds right now: the system's pick for a socket bound to port 0.
std::uint16_t FreePort() {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local = Loopback(0);
    bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    socklen_t length = sizeof local;
    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    close(fd);
    return ntohs(local.sin_port);
}

TEST(EndpointDropCount, TooLongAndOwnDatagramsAreCountedAndDeliveredOnesAreNot) {
    QtUdpEndpoint endpoint;
    const std::uint16_t port = FreePort();
    std::string message;
    ASSERT_EQ(endpoint.OpenEndpoint(port, &message), OpenResult::Opened) << message;
    std::vector<Bytes> received;
    endpoint.SetReceiveCallback([&](std::span<const std::uint8_t> d, const Sender&) {
        received.emplace_back(d.begin(), d.end());
    });
    EXPECT_EQ(endpoint.DroppedDatagrams(), 0u);

    const int reader = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(reader, 0);
    const sockaddr_in to = Loopback(port);
    const auto send = [&](const Bytes& bytes) {
        ASSERT_EQ(sendto(reader, bytes.data(), bytes.size(), 0,
                         reinterpret_cast<const sockaddr*>(&to), sizeof to),
                  static_cast<ssize_t>(bytes.size()));
    };
    send(Bytes(kMaxDatagram + 1, 0xAA));
    endpoint.SendDatagram("127.0.0.1", port, Bytes{0xD2, 1});  // straight back to our own port
    send(Bytes{0xD1, 0x01});  // delivered: behind the other two, so they have been read
    ASSERT_TRUE(QTest::qWaitFor([&] { return !received.empty(); }, 5000));
    close(reader);
    EXPECT_EQ(received.size(), 1u);
    EXPECT_EQ(endpoint.DroppedDatagrams(), 2u);
}

}  // namespace
}  // namespace t55::net
