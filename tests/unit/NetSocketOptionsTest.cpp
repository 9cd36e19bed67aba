// The socket calls on real loopback sockets, through nothing but their own interface, so that
// each system's back end answers the same questions: batches both ways, an empty queue, no
// sharing of a port, a socket tied to an interface, no reset notice after a send to nobody, and
// the host's interfaces as every question about them sees the loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "core/Ipv4Address.h"
#include "net/LinkMonitorEvents.h"
#include "net/SocketOptions.h"

namespace t55::net {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint32_t kLoopback = 0x7F000001;

// Closes the socket it was given at the end of the test.
class Socket {
public:
    explicit Socket(OpenedSocket opened) : opened_(std::move(opened)) {}
    ~Socket() { CloseSocket(opened_.descriptor); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    const OpenedSocket& Opened() const { return opened_; }
    long long Descriptor() const { return opened_.descriptor; }
    std::uint16_t Port() const { return LocalPort(opened_.descriptor); }

private:
    OpenedSocket opened_;
};

// Reads batches until `wanted` datagrams came or a generous while passed (loopback delivers at
// once; the while only keeps a lost datagram from hanging the test).
struct Received {
    Bytes bytes;
    std::size_t length = 0;
    std::uint32_t address = 0;
    std::uint16_t port = 0;
};
std::vector<Received> ReadBatches(long long descriptor, std::size_t wanted) {
    ReceiveBatch batch(64, 8193);
    std::vector<Received> got;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (got.size() < wanted && std::chrono::steady_clock::now() < giveUp) {
        std::size_t count = 0;
        const int error = batch.Read(descriptor, count);
        if (error == EAGAIN) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        EXPECT_EQ(error, 0) << SystemErrorText(error);
        for (std::size_t i = 0; i < count; ++i) {
            const auto bytes = batch.Bytes(i);
            got.push_back({Bytes(bytes.begin(), bytes.end()), batch.Length(i), batch.Address(i),
                           batch.Port(i)});
        }
    }
    return got;
}

TEST(SocketCalls, ABatchSentOnLoopbackIsReadBackInOrderWithItsSender) {
    const Socket receiver(OpenUdpSocket(kLoopback, 0, {}));
    const Socket sender(OpenUdpSocket(kLoopback, 0, {}));
    ASSERT_EQ(receiver.Opened().failure, BindFailure::None) << receiver.Opened().message;
    ASSERT_EQ(sender.Opened().failure, BindFailure::None) << sender.Opened().message;
    ASSERT_NE(receiver.Port(), 0);

    std::size_t count = 0;
    ReceiveBatch empty(4, 16);
    EXPECT_EQ(empty.Read(receiver.Descriptor(), count), EAGAIN);
    EXPECT_EQ(count, 0U);

    const Bytes small{1, 2, 3};
    const Bytes oversize(9000, 0xAB);
    const Bytes single{0x7F};
    SendBatch batch;
    batch.Add(kLoopback, receiver.Port(), small);
    batch.Add(kLoopback, receiver.Port(), oversize);
    batch.Add(kLoopback, receiver.Port(), single);
    std::size_t sent = 0;
    ASSERT_EQ(batch.Send(sender.Descriptor(), 0, sent), 0);
    EXPECT_EQ(sent, 3U);

    const std::vector<Received> got = ReadBatches(receiver.Descriptor(), 3);
    ASSERT_EQ(got.size(), 3U);
    EXPECT_EQ(got[0].bytes, small);
    EXPECT_EQ(got[0].length, 3U);
    // Cut to its slot; its length says it was longer than the slot holds.
    EXPECT_EQ(got[1].bytes, Bytes(8193, 0xAB));
    EXPECT_GT(got[1].length, 8192U);
    EXPECT_EQ(got[2].bytes, single);
    for (const Received& datagram : got) {
        EXPECT_EQ(datagram.address, kLoopback);
        EXPECT_EQ(datagram.port, sender.Port());
    }

    // One at a time, both ways of sending.
    ASSERT_EQ(SendDatagramNow(sender.Descriptor(), kLoopback, receiver.Port(), small), 0);
    ASSERT_EQ(SendDatagramTo(sender.Descriptor(), kLoopback, receiver.Port(), single,
                             std::chrono::milliseconds(100)),
              0);
    std::vector<Bytes> singly;
    std::vector<std::uint8_t> buffer(65536);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (singly.size() < 2 && std::chrono::steady_clock::now() < giveUp) {
        std::size_t length = 0;
        std::uint32_t from = 0;
        std::uint16_t fromPort = 0;
        const int error =
            ReceiveDatagramFrom(receiver.Descriptor(), buffer, length, from, fromPort);
        if (error == EAGAIN) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        ASSERT_EQ(error, 0) << SystemErrorText(error);
        EXPECT_EQ(from, kLoopback);
        EXPECT_EQ(fromPort, sender.Port());
        singly.emplace_back(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(length));
    }
    EXPECT_EQ(singly, (std::vector<Bytes>{small, single}));
}

TEST(SocketCalls, APortIsNeverSharedAndASendToNobodyLeavesNoErrorToRead) {
    const Socket first(OpenUdpSocket(0, 0, {}));
    ASSERT_EQ(first.Opened().failure, BindFailure::None) << first.Opened().message;
    const Socket second(OpenUdpSocket(0, first.Port(), {}));
    EXPECT_EQ(second.Opened().failure, BindFailure::AddressInUse);
    EXPECT_FALSE(second.Opened().message.empty());
    EXPECT_LT(second.Descriptor(), 0);

    // A port nobody listens on: found by opening and closing a socket there.
    std::uint16_t nobody = 0;
    {
        const Socket gone(OpenUdpSocket(kLoopback, 0, {}));
        nobody = gone.Port();
    }
    ASSERT_EQ(SendDatagramNow(first.Descriptor(), kLoopback, nobody, Bytes{1}), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::vector<std::uint8_t> buffer(64);
    std::size_t length = 0;
    std::uint32_t from = 0;
    std::uint16_t fromPort = 0;
    const int error = ReceiveDatagramFrom(first.Descriptor(), buffer, length, from, fromPort);
    EXPECT_EQ(error, EAGAIN) << SystemErrorText(error);
    EXPECT_EQ(SystemErrorText(EAGAIN).empty(), false);
}

TEST(SocketCalls, ASocketTiedToTheLoopbackInterfaceHearsItAndAnUnknownNameIsRefused) {
    const Socket unknown(OpenUdpSocket(0, 0, "no-such-interface0"));
    EXPECT_EQ(unknown.Opened().failure, BindFailure::DeviceRefused);
    EXPECT_LT(unknown.Descriptor(), 0);

    const std::string loopback = InterfaceForAddress(kLoopback);
    ASSERT_FALSE(loopback.empty()) << "no interface carries 127.0.0.1";
    const Socket tied(OpenUdpSocket(0, 0, loopback));
    if (tied.Opened().failure == BindFailure::DeviceRefused) {
        GTEST_SKIP() << "tying a socket to " << loopback
                     << " needs a privilege this test runs without: " << tied.Opened().message;
    }
    ASSERT_EQ(tied.Opened().failure, BindFailure::None) << tied.Opened().message;
    const Socket sender(OpenUdpSocket(kLoopback, 0, {}));
    ASSERT_EQ(SendDatagramNow(sender.Descriptor(), kLoopback, tied.Port(), Bytes{9, 8}), 0);
    const std::vector<Received> got = ReadBatches(tied.Descriptor(), 1);
    ASSERT_EQ(got.size(), 1U);
    EXPECT_EQ(got[0].bytes, (Bytes{9, 8}));
    EXPECT_EQ(DatagramsOfOtherInterfaces(tied.Descriptor()), 0U);
}

TEST(LocalInterfaces, TheLoopbackIsTheSameInterfaceToEveryQuestion) {
    const std::string name = InterfaceForAddress(kLoopback);
    ASSERT_FALSE(name.empty()) << "no interface carries 127.0.0.1";
    const unsigned index = InterfaceIndex(name);
    EXPECT_NE(index, 0U) << name;
    EXPECT_EQ(InterfaceIndex("t55-no-such-link"), 0U);
    EXPECT_EQ(InterfaceIndex(""), 0U);

    const std::vector<LinkInterface> links = ReadLinkSnapshot();
    const auto link = std::find_if(links.begin(), links.end(),
                                   [&](const LinkInterface& l) { return l.index == index; });
    ASSERT_NE(link, links.end()) << "the snapshot lacks index " << index;
    EXPECT_EQ(link->name, name);
    EXPECT_NE(std::find(link->addresses.begin(), link->addresses.end(), kLoopback),
              link->addresses.end());
    EXPECT_TRUE(std::is_sorted(
        links.begin(), links.end(),
        [](const LinkInterface& a, const LinkInterface& b) { return a.index < b.index; }));

    const std::vector<LocalNetwork> networks = LocalIpv4Networks();
    EXPECT_NE(
        std::find(networks.begin(), networks.end(), LocalNetwork{kLoopback, 0xFF000000U, name}),
        networks.end());
    const std::vector<std::uint32_t> addresses = LocalIpv4Addresses();
    EXPECT_NE(std::find(addresses.begin(), addresses.end(), kLoopback), addresses.end());
}

}  // namespace
}  // namespace t55::net
