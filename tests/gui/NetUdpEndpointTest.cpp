// The real endpoint on loopback: delivery, its own datagrams, size limits, no address sharing,
// the reopen on send, handling that never nests, the address texts it takes, replies that go
// nowhere a reader cannot be, and its log lines.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/Ipv4Address.h"
#include "net/QtUdpEndpoint.h"

namespace t55::net {
namespace {

using namespace std::string_literals;
using Bytes = std::vector<std::uint8_t>;

// A plain socket on 127.0.0.1, standing in for a reader program on this host.
class Peer {
public:
    explicit Peer(std::uint16_t port = 0) : fd_(socket(AF_INET, SOCK_DGRAM, 0)) {
        sockaddr_in local = Address(port);
        ok_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
    }
    ~Peer() { close(fd_); }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    bool ok() const { return ok_; }
    std::uint16_t Port() const {
        sockaddr_in local{};
        socklen_t length = sizeof local;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length);
        return ntohs(local.sin_port);
    }
    void SendTo(std::uint16_t port, const Bytes& bytes) const {
        sockaddr_in to = Address(port);
        ASSERT_EQ(
            sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
            static_cast<ssize_t>(bytes.size()));
    }
    // The datagrams waiting for this peer, read without waiting longer than `milliseconds`.
    std::vector<Bytes> Take(int milliseconds) const {
        std::vector<Bytes> got;
        pollfd readable{fd_, POLLIN, 0};
        while (poll(&readable, 1, got.empty() ? milliseconds : 0) > 0) {
            Bytes datagram(65536);
            const ssize_t n = recv(fd_, datagram.data(), datagram.size(), 0);
            if (n < 0) {
                break;
            }
            datagram.resize(static_cast<std::size_t>(n));
            got.push_back(std::move(datagram));
        }
        return got;
    }

private:
    static sockaddr_in Address(std::uint16_t port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }
    int fd_;
    bool ok_ = false;
};

std::uint16_t FreePort() {
    Peer probe;
    return probe.Port();
}

class EndpointTest : public ::testing::Test {
protected:
    void SetUp() override {
        port = FreePort();
        std::string message;
        ASSERT_EQ(endpoint.OpenEndpoint(port, &message), OpenResult::Opened) << message;
        endpoint.SetReceiveCallback([this](std::span<const std::uint8_t> d, const Sender& from) {
            received.emplace_back(d.begin(), d.end());
            senders.push_back(from);
        });
        endpoint.SetDropCallback([this](std::span<const std::uint8_t> d, std::size_t size,
                                        const Sender& from, ReceiveDrop why) {
            drops.push_back({Bytes(d.begin(), d.end()), size, from, why});
        });
    }
    bool WaitForCount(std::size_t n) {
        return QTest::qWaitFor([&] { return received.size() >= n; }, 5000);
    }

    struct Dropped {
        Bytes bytes;
        std::size_t size = 0;
        Sender from;
        ReceiveDrop why = ReceiveDrop::OwnEcho;
    };

    QtUdpEndpoint endpoint;
    std::uint16_t port = 0;
    std::vector<Bytes> received;
    std::vector<Sender> senders;
    std::vector<Dropped> drops;
};

TEST_F(EndpointTest, DeliversDatagramsUpTo8192BytesInOrderAndDropsLongerOnes) {
    Peer reader;
    ASSERT_TRUE(reader.ok());
    reader.SendTo(port, Bytes{0xD1, 0x01});
    reader.SendTo(port, Bytes(8193, 0xAA));  // one byte too many: dropped
    reader.SendTo(port, Bytes{});            // empty: delivered, the dispatcher ignores it
    reader.SendTo(port, Bytes(8192, 0x55));
    ASSERT_TRUE(WaitForCount(3));
    QTest::qWait(50);
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0], (Bytes{0xD1, 0x01}));
    EXPECT_TRUE(received[1].empty());
    EXPECT_EQ(received[2], Bytes(8192, 0x55));
    EXPECT_GT(endpoint.ReceiveBufferBytes(), 0);
    EXPECT_TRUE(endpoint.KernelDropsCounted()) << "Linux counts a socket's drops (SO_MEMINFO)";
    // Each comes with its sender; the long one is told as dropped, with its whole length.
    const Sender from{{127, 0, 0, 1}, reader.Port()};
    EXPECT_EQ(senders, std::vector<Sender>(3, from));
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].why, ReceiveDrop::Oversize);
    EXPECT_EQ(drops[0].size, 8193u);
    EXPECT_EQ(drops[0].from, from);
    EXPECT_EQ(drops[0].bytes, Bytes(8193, 0xAA));
}

TEST_F(EndpointTest, ItsOwnDatagramsAreNotDeliveredButAnotherProgramsAre) {
    Peer reader;
    ASSERT_TRUE(reader.ok());
    const Bytes keypad{0xD2, 127, 0, 0, 1, 0, 0, 1, 0, 1, '1'};
    endpoint.SendDatagram("127.0.0.1", port, keypad);  // comes straight back to our own port
    reader.SendTo(port, keypad);
    ASSERT_TRUE(WaitForCount(1));
    QTest::qWait(50);
    ASSERT_EQ(received.size(), 1u) << "our own datagram must not be decoded";
    EXPECT_EQ(received[0], keypad);
    EXPECT_EQ(senders[0], (Sender{{127, 0, 0, 1}, reader.Port()}));
    ASSERT_EQ(drops.size(), 1u) << "but it is told as dropped";
    EXPECT_EQ(drops[0].why, ReceiveDrop::OwnEcho);
    EXPECT_EQ(drops[0].bytes, keypad);
    EXPECT_EQ(drops[0].from, (Sender{{127, 0, 0, 1}, port}));
}

// Lines of the t55.* categories that reach Qt's message handler while one of these lives.
class LogCapture {
public:
    LogCapture() : previous_(qInstallMessageHandler(&LogCapture::Handle)) { lines_.clear(); }
    ~LogCapture() { qInstallMessageHandler(previous_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const QStringList& Lines() const { return lines_; }

private:
    static void Handle(QtMsgType, const QMessageLogContext& context, const QString& message) {
        const QString category = QString::fromUtf8(context.category);
        if (category.startsWith(QStringLiteral("t55."))) {
            lines_.append(category + QStringLiteral(": ") + message);
        }
    }

    static inline QStringList lines_;
    QtMessageHandler previous_;
};

TEST_F(EndpointTest, ADroppedOwnDatagramIsLoggedOnlyOnceTheRuleTurnsTheLinesOn) {
    if (!qEnvironmentVariableIsEmpty("QT_LOGGING_RULES") ||
        !qEnvironmentVariableIsEmpty("QT_LOGGING_CONF")) {
        GTEST_SKIP() << "the environment's logging rules take precedence over the test's";
    }
    Peer reader;
    ASSERT_TRUE(reader.ok());
    LogCapture log;
    // Our own datagram, then a reader's behind it: once the reader's is delivered, ours has been
    // read and dropped.
    const auto ownThenReaders = [&] {
        endpoint.SendDatagram("127.0.0.1", port, Bytes{0xD2, 1});
        reader.SendTo(port, Bytes{0xD2, 2});
        return WaitForCount(received.size() + 1);
    };

    ASSERT_TRUE(ownThenReaders());
    EXPECT_TRUE(log.Lines().isEmpty()) << log.Lines().join('\n').toStdString();

    QLoggingCategory::setFilterRules(QStringLiteral("t55.receive.debug=true"));
    const bool delivered = ownThenReaders();
    QLoggingCategory::setFilterRules(QString());
    ASSERT_TRUE(delivered);
    ASSERT_EQ(log.Lines().size(), 1) << log.Lines().join('\n').toStdString();
    EXPECT_EQ(
        log.Lines()[0].toStdString(),
        "t55.receive: dropped our own 2-byte datagram from 127.0.0.1:" + std::to_string(port));
}

TEST(EndpointAddress, DottedDecimalWithoutLeadingZerosUpToTheFirstNul) {
    struct Case {
        std::string text;
        std::optional<core::Ipv4Address> address;
    };
    const std::vector<Case> cases{
        {"10.55.0.7", core::Ipv4Address{10, 55, 0, 7}},
        {"255.255.255.255", core::Ipv4Address{255, 255, 255, 255}},
        {"127.0.0.1\0junk"s, core::Ipv4Address{127, 0, 0, 1}},
        {"010.55.0.7", std::nullopt},
        {"10.55.0.256", std::nullopt},
        {" 10.55.0.7", std::nullopt},
        {"10.55.0.7 ", std::nullopt},
        {"\0"
         "10.55.0.7"s,
         std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EndpointAddress(c.text), c.address) << c.text;
    }
}

TEST_F(EndpointTest, SendsFromTheBoundPortAndRefusesTextsThatAreNoAddress) {
    Peer reader;
    ASSERT_TRUE(reader.ok());
    endpoint.SendDatagram("127.0.0.1", reader.Port(), Bytes{0x69, 1, 2});
    EXPECT_THROW(endpoint.SendDatagram("127.0.0.256", reader.Port(), Bytes{1}), SendError);
    EXPECT_THROW(endpoint.SendDatagram("", reader.Port(), Bytes{1}), SendError);
    EXPECT_EQ(endpoint.BoundPort(), port);
}

// Loopback is an address no reader has: a reply to it is dropped and counted, and however many
// come, the log tells of the first one only until its summary is due. The operator's commands to
// the same address still go.
TEST_F(EndpointTest, RepliesToThisHostAreDroppedAndCountedWhileCommandsStillGo) {
    if (!qEnvironmentVariableIsEmpty("QT_LOGGING_RULES") ||
        !qEnvironmentVariableIsEmpty("QT_LOGGING_CONF")) {
        GTEST_SKIP() << "the environment's logging rules take precedence over the test's";
    }
    Peer reader;
    ASSERT_TRUE(reader.ok());
    const Bytes ack{0x69, 127, 0, 0, 1, 5, 0, 42, 0};
    LogCapture log;
    QLoggingCategory::setFilterRules(QStringLiteral("t55.send.warning=true"));
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(endpoint.SendReply("127.0.0.1", reader.Port(), ack),
                  ReplyOutcome::RefusedAddress);
    }
    ASSERT_EQ(endpoint.SendReply("127.1.2.3", reader.Port(), ack), ReplyOutcome::RefusedAddress);
    QLoggingCategory::setFilterRules(QString());
    EXPECT_TRUE(reader.Take(100).empty());
    EXPECT_EQ(endpoint.Counts().repliesRefusedByAddress, 301u);
    EXPECT_EQ(endpoint.Counts().repliesSent, 0u);
    ASSERT_EQ(log.Lines().size(), 1) << log.Lines().join('\n').toStdString();
    EXPECT_EQ(log.Lines()[0].toStdString(),
              "t55.send: reply to 127.0.0.1:" + std::to_string(reader.Port()) +
                  " not sent: a loopback address");

    endpoint.SendDatagram("127.0.0.1", reader.Port(), ack);
    EXPECT_EQ(reader.Take(2000), std::vector<Bytes>{ack});
    EXPECT_EQ(endpoint.Counts().commandsFailed, 0u);
    // An address text that is no address is a failure, not a drop, for a reply as for a command.
    EXPECT_THROW(endpoint.SendReply("10.55.0.256", reader.Port(), ack), SendError);
    EXPECT_THROW(endpoint.SendDatagram("", reader.Port(), ack), SendError);
    EXPECT_EQ(endpoint.Counts().commandsFailed, 1u);
    EXPECT_GT(endpoint.SendBufferBytes(), 0);
}

TEST_F(EndpointTest, ASecondProgramOnThePortGetsTheCouldNotBindFailure) {
    QtUdpEndpoint second;
    std::string message;
    EXPECT_EQ(second.OpenEndpoint(port, &message), OpenResult::AddressInUse);
    EXPECT_NE(message.find(std::to_string(port)), std::string::npos) << message;
    EXPECT_FALSE(second.IsOpen());
}

TEST(EndpointBindTest, PortTakenByAnotherProgramIsAddressInUse) {
    Peer holder;  // holds the loopback address only; all-interfaces binding still collides
    ASSERT_TRUE(holder.ok());
    QtUdpEndpoint endpoint;
    EXPECT_EQ(endpoint.OpenEndpoint(holder.Port(), nullptr), OpenResult::AddressInUse);
}

TEST(EndpointBindTest, FailedAdapterBindIsSwallowedAndTheNextSendReportsIt) {
    QtUdpEndpoint endpoint;
    ASSERT_EQ(endpoint.OpenEndpoint(FreePort(), nullptr), OpenResult::Opened);
    endpoint.BindToAdapter("203.0.113.9");  // no such local address: cannot bind, no word said
    EXPECT_FALSE(endpoint.IsOpen());
    EXPECT_EQ(endpoint.BoundPort(), kReaderPort) << "an adapter is always bound at 39169";
    try {
        endpoint.SendDatagram("127.0.0.1", 9, Bytes{1});
        ADD_FAILURE() << "the send must fail when the endpoint cannot be reopened";
    } catch (const SendError& e) {
        EXPECT_NE(std::string(e.what()).find("203.0.113.9"), std::string::npos) << e.what();
    }
    endpoint.BindToAdapter("not an address");
    EXPECT_FALSE(endpoint.IsOpen());
    EXPECT_THROW(endpoint.SendDatagram("127.0.0.1", 9, Bytes{1}), SendError);
}

TEST(EndpointBindTest, SendReopensAClosedEndpointWithItsSettings) {
    QtUdpEndpoint endpoint;
    Peer holder;
    ASSERT_TRUE(holder.ok());
    const std::uint16_t port = FreePort();
    ASSERT_EQ(endpoint.OpenEndpoint(holder.Port(), nullptr), OpenResult::AddressInUse);
    EXPECT_THROW(endpoint.SendDatagram("127.0.0.1", port, Bytes{1}), SendError);
    ASSERT_EQ(endpoint.OpenEndpoint(port, nullptr), OpenResult::Opened);
    EXPECT_TRUE(endpoint.IsOpen());
}

TEST_F(EndpointTest, HandlingNeverNestsWhenAHandlerTurnsTheEventLoopAndNothingIsLost) {
    Peer reader;
    ASSERT_TRUE(reader.ok());
    int depth = 0;
    int deepest = 0;
    received.clear();
    endpoint.SetReceiveCallback([&](std::span<const std::uint8_t> d, const Sender&) {
        received.emplace_back(d.begin(), d.end());
        ++depth;
        deepest = std::max(deepest, depth);
        if (received.size() == 1) {
            // A handler that runs an event loop of its own while more arrive.
            reader.SendTo(port, Bytes{2});
            reader.SendTo(port, Bytes{3});
            QEventLoop loop;
            QTimer::singleShot(100, &loop, &QEventLoop::quit);
            loop.exec();
        }
        --depth;
    });
    reader.SendTo(port, Bytes{1});
    ASSERT_TRUE(WaitForCount(3));
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(received, (std::vector<Bytes>{{1}, {2}, {3}}));
}

// A flood must not keep the event loop from the operator: the queue is handled in slices, with
// the events that waited (input, repaints, timers) handled in between, nothing is lost, and what
// comes after the flood is heard too.
TEST_F(EndpointTest, AFloodIsHandledInSlicesWithOtherEventsInBetween) {
    Peer reader;
    ASSERT_TRUE(reader.ok());
    constexpr std::size_t kFlood = 200;
    received.clear();
    std::optional<std::size_t> receivedWhenTheEventRan;
    endpoint.SetReceiveCallback([&](std::span<const std::uint8_t> d, const Sender&) {
        received.emplace_back(d.begin(), d.end());
        if (received.size() == 1) {
            // Stands for a click that reaches the event loop while the flood is handled.
            QTimer::singleShot(0, [&] { receivedWhenTheEventRan = received.size(); });
        }
        // Each datagram costs a millisecond, so the whole flood takes ten slices at least.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    for (std::size_t i = 0; i < kFlood; ++i) {
        reader.SendTo(port, Bytes{static_cast<std::uint8_t>(i)});
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() >= kFlood; }, 20000));
    QCoreApplication::processEvents();
    ASSERT_TRUE(receivedWhenTheEventRan.has_value());
    EXPECT_LT(*receivedWhenTheEventRan, kFlood);
    for (std::size_t i = 0; i < kFlood; ++i) {
        ASSERT_EQ(received[i], Bytes{static_cast<std::uint8_t>(i)}) << "in order, none lost";
    }

    // The slices over, the endpoint still hears what comes next, however the last slice ended.
    for (std::uint8_t i = 0; i < 3; ++i) {
        QTest::qWait(20);
        reader.SendTo(port, Bytes{0xEE, i});
        ASSERT_TRUE(WaitForCount(kFlood + 1 + i)) << "deaf after the flood, at " << int(i);
    }
}

}  // namespace
}  // namespace t55::net
