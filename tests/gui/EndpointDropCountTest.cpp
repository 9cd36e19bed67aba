// The real endpoint counts the datagrams it drops unread, for the status line: a datagram longer
// than it takes, and its own that came back to it; and those the system dropped before it could
// read them, on either way of reading.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QTest>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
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

// The system's own drop count of the UDP socket bound at `port`, as /proc/net/udp lists it (its
// last column); nullopt while no socket holds the port.
std::optional<std::uint64_t> ProcDrops(std::uint16_t port) {
    std::ifstream table("/proc/net/udp");
    std::string line;
    char local[16];
    std::snprintf(local, sizeof local, ":%04X ", port);
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot;
        std::string address;
        fields >> slot >> address;
        if ((address + " ").find(local) == std::string::npos) {
            continue;
        }
        std::string field;
        std::string last;
        while (fields >> field) {
            last = field;
        }
        return std::stoull(last);
    }
    return std::nullopt;
}

struct Path {
    const char* name;
    ReceivePath path;
};
constexpr Path kPaths[] = {{"batched", ReceivePath::Batched}, {"single", ReceivePath::Single}};

TEST(EndpointDropCount, DatagramsTheSystemDroppedBeforeTheyWereReadAreCountedAcrossReopenings) {
    constexpr int kBurst = 200;
    for (const Path& p : kPaths) {
        SCOPED_TRACE(p.name);
        qputenv(kReceivePathVariable, p.path == ReceivePath::Single ? "single" : "batched");
        qputenv(kReceiveBufferVariable, "4096");
        QtUdpEndpoint endpoint;
        qunsetenv(kReceivePathVariable);
        qunsetenv(kReceiveBufferVariable);
        ASSERT_EQ(endpoint.Path(), p.path);
        const std::uint16_t port = FreePort();
        std::string message;
        ASSERT_EQ(endpoint.OpenEndpoint(port, &message), OpenResult::Opened) << message;
        ASSERT_LT(endpoint.ReceiveBufferBytes(), 16384) << "the small buffer asked for";
        int delivered = 0;
        endpoint.SetReceiveCallback(
            [&](std::span<const std::uint8_t>, const Sender&) { ++delivered; });
        EXPECT_EQ(endpoint.KernelDroppedDatagrams(), 0u);

        const int reader = socket(AF_INET, SOCK_DGRAM, 0);
        ASSERT_GE(reader, 0);
        const sockaddr_in to = Loopback(port);
        // Sent while the event loop does not run: the queue fills and the system drops the rest.
        const auto burst = [&] {
            const Bytes report(64, 0xD1);
            for (int i = 0; i < kBurst; ++i) {
                ASSERT_EQ(sendto(reader, report.data(), report.size(), 0,
                                 reinterpret_cast<const sockaddr*>(&to), sizeof to),
                          static_cast<ssize_t>(report.size()));
            }
        };
        const auto drained = [&](int total) {
            return QTest::qWaitFor(
                [&] {
                    return static_cast<std::uint64_t>(delivered) +
                               endpoint.KernelDroppedDatagrams() ==
                           static_cast<std::uint64_t>(total);
                },
                5000);
        };

        burst();
        const std::optional<std::uint64_t> first = ProcDrops(port);
        ASSERT_TRUE(first.has_value());
        EXPECT_GT(*first, 0u) << "the burst overran the queue";
        EXPECT_TRUE(drained(kBurst)) << delivered << " delivered, "
                                     << endpoint.KernelDroppedDatagrams() << " counted dropped";
        EXPECT_EQ(endpoint.KernelDroppedDatagrams(), *first);

        // A new socket starts its own count; the endpoint's goes on from where it was.
        ASSERT_EQ(endpoint.OpenEndpoint(port, &message), OpenResult::Opened) << message;
        EXPECT_EQ(ProcDrops(port), std::optional<std::uint64_t>(0));
        burst();
        const std::optional<std::uint64_t> second = ProcDrops(port);
        ASSERT_TRUE(second.has_value());
        EXPECT_GT(*second, 0u);
        EXPECT_TRUE(drained(2 * kBurst)) << delivered << " delivered, "
                                         << endpoint.KernelDroppedDatagrams() << " counted dropped";
        EXPECT_EQ(endpoint.KernelDroppedDatagrams(), *first + *second);
        close(reader);
    }
}

}  // namespace
}  // namespace t55::net
