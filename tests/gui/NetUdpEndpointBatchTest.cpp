// The real endpoint's batches on loopback, on either way of reading: the datagrams queued
// together are handed on between one pair of batch edges, in order, and a handler that reopens
// the endpoint ends what was read of the old socket.
#include <arpa/inet.h>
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

// Sends real datagrams over loopback into an endpoint and records what its callbacks report, once
// for each of the two receive paths. The path is picked through an environment variable while the
// endpoint is constructed, and each round starts with a fresh endpoint and port. The first
// datagrams are sent before the Qt event loop runs, so they already wait together in the socket
// when the endpoint reads; the waits then run that loop and the callbacks fill the locals that are
// checked.
sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// A plain socket on 127.0.0.1, standing in for a reader program on this host.
class Sender {
public:
    Sender() : fd_(socket(AF_INET, SOCK_DGRAM, 0)) {
        // Port 0 lets the system choose a free port, which Port() then asks for.
        sockaddr_in local = Loopback(0);
        bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
    }
    ~Sender() { close(fd_); }
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;

    std::uint16_t Port() const {
        sockaddr_in local{};
        socklen_t length = sizeof local;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length);
        return ntohs(local.sin_port);
    }
    bool SendTo(std::uint16_t port, const Bytes& bytes) const {
        const sockaddr_in to = Loopback(port);
        return sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                      sizeof to) == static_cast<ssize_t>(bytes.size());
    }

private:
    int fd_;
};

// The probe's socket closes on return, so the port is free again but not reserved; open it soon.
std::uint16_t FreePort() {
    const Sender probe;
    return probe.Port();
}

struct Path {
    const char* name;
    ReceivePath path;
};
constexpr Path kPaths[] = {{"batched", ReceivePath::Batched}, {"single", ReceivePath::Single}};

// Builds an endpoint on a chosen receive path. With the variable unset the batched path is
// expected, so that case has to remove a value left in the environment.
class Endpoint {
public:
    explicit Endpoint(ReceivePath path) {
        if (path == ReceivePath::Single) {
            qputenv(kReceivePathVariable, "single");
        } else {
            qunsetenv(kReceivePathVariable);
        }
        endpoint_ = std::make_unique<QtUdpEndpoint>();
        // Cleared once construction is over, so the choice does not leak into endpoints made
        // later.
        qunsetenv(kReceivePathVariable);
    }
    QtUdpEndpoint& operator*() { return *endpoint_; }
    QtUdpEndpoint* operator->() { return endpoint_.get(); }

private:
    std::unique_ptr<QtUdpEndpoint> endpoint_;
};

TEST(EndpointBatches, DatagramsQueuedTogetherAreHandedOnInOrderBetweenOnePairOfEdges) {
    for (const Path& p : kPaths) {
        SCOPED_TRACE(p.name);
        Endpoint endpoint(p.path);
        EXPECT_EQ(endpoint->Path(), p.path);
        const std::uint16_t port = FreePort();
        ASSERT_EQ(endpoint->OpenEndpoint(port, nullptr), OpenResult::Opened);
        // All three callbacks write to this one list, which is what makes their relative order
        // checkable.
        std::vector<std::string> seen;
        endpoint->SetBatchCallback(
            [&](bool starting) { seen.push_back(starting ? "begin" : "end"); });
        // Plain Sender is the test's own socket class here; the qualified name is the endpoint's
        // sender type.
        endpoint->SetReceiveCallback([&](std::span<const std::uint8_t> d, const net::Sender&) {
            seen.push_back(std::to_string(d.front()));
        });
        endpoint->SetDropCallback(
            [&](std::span<const std::uint8_t>, std::size_t size, const net::Sender&, ReceiveDrop) {
                seen.push_back("dropped " + std::to_string(size));
            });
        const Sender reader;
        // The 8193-byte datagram is dropped, but must be told in its place between 2 and 4 and
        // must not split the batch.
        for (const Bytes& datagram : {Bytes{1}, Bytes{2}, Bytes(8193, 3), Bytes{4}}) {
            ASSERT_TRUE(reader.SendTo(port, datagram));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() >= 6; }, 5000));
        // The wait above ends at the sixth entry; this pause gives a surplus edge or datagram time
        // to appear and fail the comparison.
        QTest::qWait(50);
        EXPECT_EQ(seen, (std::vector<std::string>{"begin", "1", "2", "dropped 8193", "4", "end"}));
    }
}

TEST(EndpointBatches, AHandlerThatReopensTheEndpointEndsWhatWasReadOfTheOldSocket) {
    for (const Path& p : kPaths) {
        SCOPED_TRACE(p.name);
        Endpoint endpoint(p.path);
        const std::uint16_t first = FreePort();
        const std::uint16_t second = FreePort();
        ASSERT_EQ(endpoint->OpenEndpoint(first, nullptr), OpenResult::Opened);
        std::vector<int> received;
        int begun = 0;
        int ended = 0;
        endpoint->SetBatchCallback([&](bool starting) { ++(starting ? begun : ended); });
        endpoint->SetReceiveCallback([&](std::span<const std::uint8_t> d, const net::Sender&) {
            received.push_back(d.front());
            if (d.front() == 1) {
                // Reopens from inside the handler, while 2 and 3 are still queued or already read
                // from the old socket. Neither may be handed on afterwards.
                endpoint->OpenEndpoint(second, nullptr);
            }
        });
        const Sender reader;
        for (std::uint8_t n = 1; n <= 3; ++n) {
            ASSERT_TRUE(reader.SendTo(first, Bytes{n}));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !received.empty(); }, 5000));
        QTest::qWait(50);
        EXPECT_EQ(received, std::vector<int>{1}) << "the rest went with the old socket";
        // Proves that the endpoint listens on the new port after the batch was cut short.
        ASSERT_TRUE(reader.SendTo(second, Bytes{4}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 2; }, 5000));
        EXPECT_EQ(received.back(), 4);
        // The interrupted batch must still get its closing edge, or whoever pairs the edges would
        // stay inside a batch.
        EXPECT_EQ(begun, ended);
    }
}

}  // namespace
}  // namespace t55::net
