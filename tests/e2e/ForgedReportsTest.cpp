// Forged reports against the real window and endpoint: a report names the address its reply goes
// to, so anyone on the network can ask the console to send anywhere. Test sockets in the reader
// namespace send the reports and watch the wire there with a packet socket.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/udp.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "E2eSupport.h"
#include "core/Ipv4Address.h"
#include "net/QtUdpEndpoint.h"

namespace t55 {
namespace {

using namespace e2e;
using namespace std::chrono_literals;

std::uint32_t Address(const char* text) {
    return core::Ipv4Address::Parse(text, core::LeadingZeros::Refused)->Value();
}

std::array<std::uint8_t, 4> Octets(std::uint32_t address) {
    return {static_cast<std::uint8_t>(address >> 24), static_cast<std::uint8_t>(address >> 16),
            static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address)};
}

// Opens a socket inside the network namespace `ns` (empty: this one): the thread that opens it
// enters the namespace, and the socket stays there whoever uses it afterwards.
int SocketIn(const std::string& ns, int domain, int type, int protocol) {
    int fd = -1;
    std::thread([&] {
        if (!ns.empty()) {
            const int nsFd = open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
            const bool entered = nsFd >= 0 && setns(nsFd, CLONE_NEWNET) == 0;
            if (nsFd >= 0) {
                close(nsFd);
            }
            if (!entered) {
                return;
            }
        }
        fd = socket(domain, type | SOCK_CLOEXEC, protocol);
    }).join();
    return fd;
}

void ForceReceiveBuffer(int fd, int bytes) {
    setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes);
}

// A UDP socket in the reader namespace, bound to one of its addresses.
class ReaderSocket {
public:
    ReaderSocket(const std::string& ns, const char* address, std::uint16_t port)
        : fd_(SocketIn(ns, AF_INET, SOCK_DGRAM, 0)) {
        sockaddr_in local = SocketAddress(Address(address), port);
        ok_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
        ForceReceiveBuffer(fd_, 16 << 20);
    }
    ~ReaderSocket() { close(fd_); }
    ReaderSocket(const ReaderSocket&) = delete;
    ReaderSocket& operator=(const ReaderSocket&) = delete;

    bool ok() const { return ok_; }
    int fd() const { return fd_; }
    bool SendToConsole(const Bytes& bytes) const {
        const sockaddr_in to = SocketAddress(Address(kConsoleAddress), 39169);
        return sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                      sizeof to) == static_cast<ssize_t>(bytes.size());
    }

private:
    static sockaddr_in SocketAddress(std::uint32_t address, std::uint16_t port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(address);
        return a;
    }
    int fd_;
    bool ok_ = false;
};

// One UDP datagram seen on the wire.
struct Seen {
    std::uint32_t from = 0;
    std::uint32_t to = 0;
    std::uint16_t fromPort = 0;
    Bytes payload;
};

// A packet socket reading every IPv4 packet of a namespace (or of one interface of it), in and
// out, on a thread of its own; keeps the UDP datagrams sent by the console.
class Sniffer {
public:
    explicit Sniffer(const std::string& ns, const char* interface = nullptr)
        : fd_(SocketIn(ns, AF_PACKET, SOCK_DGRAM, htons(ETH_P_IP))) {
        if (fd_ < 0) {
            return;
        }
        ForceReceiveBuffer(fd_, 32 << 20);
        if (interface != nullptr) {
            sockaddr_ll link{};
            link.sll_family = AF_PACKET;
            link.sll_protocol = htons(ETH_P_IP);
            link.sll_ifindex = static_cast<int>(if_nametoindex(interface));
            if (link.sll_ifindex == 0 ||
                bind(fd_, reinterpret_cast<sockaddr*>(&link), sizeof link) != 0) {
                return;
            }
        }
        ok_ = true;
        reader_ = std::thread([this] { Read(); });
    }
    ~Sniffer() {
        stop_ = true;
        if (reader_.joinable()) {
            reader_.join();
        }
        close(fd_);
    }
    Sniffer(const Sniffer&) = delete;
    Sniffer& operator=(const Sniffer&) = delete;

    bool ok() const { return ok_; }
    std::vector<Seen> FromConsole() const {
        const std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    void Read() {
        std::vector<std::uint8_t> packet(65536);
        while (!stop_) {
            pollfd readable{fd_, POLLIN, 0};
            if (poll(&readable, 1, 20) <= 0) {
                continue;
            }
            const ssize_t n = recv(fd_, packet.data(), packet.size(), 0);
            if (n < static_cast<ssize_t>(sizeof(iphdr))) {
                continue;
            }
            iphdr ip{};
            std::memcpy(&ip, packet.data(), sizeof ip);
            const std::size_t header = ip.ihl * 4u;
            if (ip.version != 4 || ip.protocol != IPPROTO_UDP ||
                static_cast<std::size_t>(n) < header + sizeof(udphdr) ||
                ntohl(ip.saddr) != Address(kConsoleAddress)) {
                continue;
            }
            udphdr udp{};
            std::memcpy(&udp, packet.data() + header, sizeof udp);
            Seen seen{ntohl(ip.saddr), ntohl(ip.daddr), ntohs(udp.source),
                      Bytes(packet.begin() + static_cast<std::ptrdiff_t>(header + sizeof udp),
                            packet.begin() + n)};
            const std::lock_guard lock(mutex_);
            seen_.push_back(std::move(seen));
        }
    }

    int fd_;
    bool ok_ = false;
    std::atomic<bool> stop_{false};
    std::thread reader_;
    mutable std::mutex mutex_;
    std::vector<Seen> seen_;
};

// A card area read (0xC5) carrying `carried`: answered with a display command.
Bytes AreaRead(std::array<std::uint8_t, 4> carried) {
    Bytes read{0xC5, carried[0], carried[1], carried[2], carried[3], 5, 0,
               1,    0x78,       0x56,       0x34,       0x12,       3, 0x0C};
    return read;
}

// A card area update (0xCD, data written) carrying `carried` at its own offset: answered with a
// display command, and its result is shown in a box.
Bytes AreaUpdate(std::array<std::uint8_t, 4> carried) {
    return {0xCD, 0x3D, carried[0], carried[1], carried[2], carried[3], 5, 0,
            0,    0x9C, 0x2E,       0x5F,       0x0B,       4,          0};
}

class ForgedReportsTest : public EndToEndTest {
protected:
    std::string ReportText(const ui::MainWindow& form) const {
        return form.controls().card.reportMemo->toPlainText().toStdString();
    }
};

// Every class of address no reader can have, carried by every kind of report that is answered:
// the console shows each report and sends no reply that the reader side (or its own loopback)
// sees. A reader at an ordinary address is answered behind them.
TEST_F(ForgedReportsTest, NoReplyGoesToAnAddressNoReaderCanHave) {
    auto form = StartConsole();
    Sniffer wire(readerNs);
    Sniffer loopback("", "lo");
    ASSERT_TRUE(wire.ok() && loopback.ok());
    ReaderSocket forger(readerNs, "10.55.0.8", 0);
    ASSERT_TRUE(forger.ok());

    const std::vector<const char*> refused{
        "255.255.255.255", "10.55.0.255", "224.0.0.1", "239.1.2.3",
        "240.0.0.1",       "127.0.0.1",   "0.0.0.0",   kConsoleAddress,
    };
    std::uint16_t sequence = 0;
    std::size_t boxes = prompter.messages.size();
    for (const char* address : refused) {
        const auto carried = Octets(Address(address));
        const std::string shown = std::string("IP地址[") + address + "]";

        ASSERT_TRUE(forger.SendToConsole(Swipe(carried, ++sequence, 0x0B5F2E9C)));
        ASSERT_TRUE(WaitUntil([&] {
            const std::string text = ReportText(*form);
            return text.find(shown) != std::string::npos &&
                   text.find("数据包序号[" + std::to_string(sequence) + "]") != std::string::npos;
        })) << address
            << ": the swipe was not shown; " << ReportText(*form);

        ASSERT_TRUE(forger.SendToConsole(AreaRead(carried)));
        ASSERT_TRUE(WaitUntil([&] {
            const std::string text = ReportText(*form);
            return text.find(shown) != std::string::npos &&
                   text.find("共接收到卡号") != std::string::npos;
        })) << address
            << ": the area read was not shown; " << ReportText(*form);

        ASSERT_TRUE(forger.SendToConsole(AreaUpdate(carried)));
        ++boxes;
        ASSERT_TRUE(WaitUntil([&] { return prompter.messages.size() >= boxes; }))
            << address << ": the area update's box was not shown";
        EXPECT_TRUE(prompter.messages.back().contains(QStringLiteral("写数据到卡第4区")));
    }
    EXPECT_EQ(realEndpoint->Counts().repliesRefusedByAddress, 3 * refused.size());

    // An ordinary reader behind them all: once its acknowledgement is on the wire, every reply
    // the forged reports could have had is too.
    const Bytes marker = Swipe({10, 55, 0, 7}, 4242, 7);
    ASSERT_TRUE(forger.SendToConsole(marker));
    ASSERT_TRUE(WaitUntil([&] {
        for (const Seen& seen : wire.FromConsole()) {
            if (seen.payload == AckOf(marker) && seen.to == Address("10.55.0.7")) {
                return true;
            }
        }
        return false;
    })) << "the reader at an ordinary address was not acknowledged";
    QTest::qWait(200);
    const std::vector<Seen> sent = wire.FromConsole();
    ASSERT_EQ(sent.size(), 1u)
        << "the console sent " << sent.size() << " datagrams; the second went to "
        << core::Ipv4Address::FromValue(sent.size() > 1 ? sent[1].to : 0).Text();
    EXPECT_EQ(sent[0].fromPort, 39169);
    EXPECT_TRUE(loopback.FromConsole().empty()) << "a reply went to this host";
    EXPECT_TRUE(prompter.errors.empty());
}

// Forged reports naming hosts of the console's network that do not exist, at 300 a second,
// beside a real reader swiping 1,000 cards a second: every real swipe is acknowledged, and the
// operator's search goes out in the middle of it without an error.
TEST_F(ForgedReportsTest, UnresolvableHostsCostARealReaderNothing) {
    auto form = StartConsole();
    Sniffer wire(readerNs);
    ASSERT_TRUE(wire.ok());
    ReaderSocket reader(readerNs, "10.55.0.7", 39169);
    ReaderSocket forger(readerNs, "10.55.0.9", 0);
    ASSERT_TRUE(reader.ok() && forger.ok());

    // The acknowledgements that reach the reader, by sequence number.
    std::mutex mutex;
    std::set<std::uint16_t> acknowledged;
    std::atomic<bool> stop{false};
    std::thread listener([&] {
        Bytes datagram(2048);
        while (!stop) {
            pollfd readable{reader.fd(), POLLIN, 0};
            if (poll(&readable, 1, 20) <= 0) {
                continue;
            }
            const ssize_t n = recv(reader.fd(), datagram.data(), datagram.size(), 0);
            if (n == 9 && datagram[0] == 0x69) {
                const std::lock_guard lock(mutex);
                acknowledged.insert(static_cast<std::uint16_t>(datagram[7] | datagram[8] << 8));
            }
        }
    });
    const auto acknowledgedCount = [&] {
        const std::lock_guard lock(mutex);
        return acknowledged.size();
    };

    constexpr int kSwipes = 4000;  // four seconds at 1,000 a second
    std::atomic<int> sendFailures{0};
    std::atomic<bool> sent{false};
    std::thread sender([&] {
        const auto start = std::chrono::steady_clock::now();
        int forged = 0;
        for (int i = 1; i <= kSwipes; ++i) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(i));
            if (!reader.SendToConsole(Swipe({10, 55, 0, 7}, static_cast<std::uint16_t>(i),
                                            static_cast<std::uint32_t>(i) * 7919))) {
                ++sendFailures;
            }
            // 300 a second, each naming one of the unused hosts .20 to .250 in turn.
            while (forged * 10 < i * 3) {
                const auto host = static_cast<std::uint8_t>(20 + forged % 231);
                forger.SendToConsole(Swipe({10, 55, 0, host}, static_cast<std::uint16_t>(forged),
                                           static_cast<std::uint32_t>(forged)));
                ++forged;
            }
        }
        sent = true;
    });

    QTest::qWait(2000);
    QTest::mouseClick(form->controls().searchButton, Qt::LeftButton);
    const bool searchLeft = WaitUntil(
        [&] {
            for (const Seen& seen : wire.FromConsole()) {
                if (seen.payload == Bytes{0xA5} && seen.to == 0xFFFFFFFFU) {
                    return true;
                }
            }
            return false;
        },
        5000);
    WaitUntil([&] { return sent.load(); }, 30000);
    sender.join();
    const bool allAcknowledged =
        WaitUntil([&] { return acknowledgedCount() == static_cast<std::size_t>(kSwipes); }, 15000);
    stop = true;
    listener.join();

    EXPECT_EQ(sendFailures.load(), 0);
    EXPECT_TRUE(allAcknowledged) << acknowledgedCount() << " of " << kSwipes
                                 << " swipes acknowledged";
    EXPECT_TRUE(searchLeft) << "the operator's search did not go out";
    EXPECT_TRUE(prompter.errors.empty()) << prompter.errors.front().toStdString() << " (and "
                                         << prompter.errors.size() - 1 << " more)";
    const net::SendCounts& counts = realEndpoint->Counts();
    EXPECT_GE(counts.repliesSent, static_cast<std::uint64_t>(kSwipes));
    EXPECT_GT(counts.repliesDroppedUnresolved, 0u) << "the forged hosts were never limited";
    EXPECT_EQ(counts.commandsFailed, 0u);
    std::printf(
        "[ sendpath ] replies sent %llu, dropped unresolved %llu, full queue %llu; "
        "send buffer %d bytes\n",
        static_cast<unsigned long long>(counts.repliesSent),
        static_cast<unsigned long long>(counts.repliesDroppedUnresolved),
        static_cast<unsigned long long>(counts.repliesDroppedFullQueue),
        realEndpoint->SendBufferBytes());
}

// A burst of reports far beyond what a slow link carries fills the send queue with replies up to
// the room kept for the operator's commands: the replies beyond are dropped and counted, and the
// operator's search still finds room, without an error.
TEST_F(ForgedReportsTest, RepliesLeaveTheOperatorsCommandsRoomInAFullQueue) {
    auto form = StartConsole();
    Sniffer wire(readerNs);
    ASSERT_TRUE(wire.ok());
    ReaderSocket reader(readerNs, "10.55.0.7", 0);
    ASSERT_TRUE(reader.ok());
    // A queue deep enough that the console's send buffer fills before the link's queue does.
    const SlowLink link("2mbit", "64mb");
    ASSERT_TRUE(link.ok()) << "tc (iproute2) could not slow the console's link down";

    constexpr int kSwipes = 20000;
    for (int i = 1; i <= kSwipes; ++i) {
        reader.SendToConsole(Swipe({10, 55, 0, 7}, static_cast<std::uint16_t>(i), 1));
        if (i % 500 == 0) {
            QCoreApplication::processEvents();
        }
    }
    const net::SendCounts& counts = realEndpoint->Counts();
    ASSERT_TRUE(WaitUntil([&] { return counts.repliesDroppedFullQueue > 0; }, 20000))
        << counts.repliesSent << " replies sent, none dropped";
    // The queue is as full as replies may make it: a command must still find room at once.
    QTest::mouseClick(form->controls().searchButton, Qt::LeftButton);
    EXPECT_TRUE(prompter.errors.empty()) << prompter.errors.front().toStdString();
    EXPECT_EQ(counts.commandsFailed, 0u);
    EXPECT_TRUE(WaitUntil(
        [&] {
            for (const Seen& seen : wire.FromConsole()) {
                if (seen.payload == Bytes{0xA5} && seen.to == 0xFFFFFFFFU) {
                    return true;
                }
            }
            return false;
        },
        60000))
        << "the search never left the queue";
}

}  // namespace
}  // namespace t55
