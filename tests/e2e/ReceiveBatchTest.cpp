// The console's receive path reads datagrams in batches; every rule of a datagram holds inside
// one, and the one-datagram path it falls back to keeps up with the same burst.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "E2eSupport.h"
#include "GuiDoubles.h"
#include "SwipeBursts.h"
#include "net/QtUdpEndpoint.h"
#include "ui/MainWindow.h"

namespace t55 {
namespace {

using namespace e2e;
using session::TrafficDirection;
using session::TrafficFate;

// Replies to this network have no way out of the console's namespace: the system refuses them.
constexpr const char* kNowhere = "10.66.0.0/24";

bool Ip(const QStringList& args) {
    QProcess ip;
    ip.start("ip", args);
    return ip.waitForFinished(10000) && ip.exitCode() == 0;
}

// A socket of another program on the console's host, to queue datagrams for the console while
// its event loop is not running, so that it reads them as one batch.
class LocalSender {
public:
    LocalSender() : fd_(socket(AF_INET, SOCK_DGRAM, 0)) {}
    ~LocalSender() { close(fd_); }
    LocalSender(const LocalSender&) = delete;
    LocalSender& operator=(const LocalSender&) = delete;

    bool Send(const Bytes& bytes) const {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(net::kReaderPort);
        to.sin_addr.s_addr = htonl(0x0A370001);  // 10.55.0.1
        return sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to),
                      sizeof to) == static_cast<ssize_t>(bytes.size());
    }

private:
    int fd_;
};

class ReceiveBatchTest : public EndToEndTest {
protected:
    std::unique_ptr<ui::MainWindow> StartConsoleOn(net::ReceivePath path) {
        if (path == net::ReceivePath::Single) {
            qputenv(net::kReceivePathVariable, "single");
        } else {
            qunsetenv(net::kReceivePathVariable);
        }
        auto form = StartConsole();
        qunsetenv(net::kReceivePathVariable);
        EXPECT_EQ(realEndpoint->Path(), path);
        return form;
    }
};

// What the traffic log says of each entry from `first` on: direction and fate.
std::vector<std::string> Fates(const session::TrafficLog& log, std::uint64_t first) {
    std::vector<std::string> fates;
    for (std::uint64_t sequence = first; sequence < log.nextSequence(); ++sequence) {
        const session::TrafficEntry* entry = log.find(sequence);
        std::string text = entry->direction == TrafficDirection::Received ? "in " : "out ";
        switch (entry->fate) {
            case TrafficFate::Handled: text += "handled"; break;
            case TrafficFate::Abandoned: text += "abandoned"; break;
            case TrafficFate::DroppedOwnEcho: text += "own echo"; break;
            case TrafficFate::DroppedOversize: text += "oversize"; break;
            case TrafficFate::Sent: text += "sent"; break;
            case TrafficFate::SendFailed: text += "failed"; break;
            case TrafficFate::ReplyWithheld: text += "withheld"; break;
            case TrafficFate::ReplyRefusedAddress:
            case TrafficFate::ReplyDroppedFullQueue:
            case TrafficFate::ReplyDroppedUnresolved: text += "dropped"; break;
        }
        fates.push_back(text);
    }
    return fates;
}

TEST_F(ReceiveBatchTest, EveryDatagramsRulesHoldInsideABatchOnEitherPath) {
    auto readers = StartReaders();
    ASSERT_TRUE(Ip({"route", "add", "unreachable", kNowhere}));
    for (const net::ReceivePath path : {net::ReceivePath::Batched, net::ReceivePath::Single}) {
        SCOPED_TRACE(path == net::ReceivePath::Batched ? "batched" : "single");
        auto form = StartConsoleOn(path);
        const session::ReceiveSession& session = form->session();
        const std::uint64_t first = session.traffic().nextSequence();
        const auto base = static_cast<std::uint16_t>(path == net::ReceivePath::Batched ? 100 : 200);
        const auto swipe = [&](std::array<std::uint8_t, 4> carried, unsigned n) {
            return Swipe(carried, static_cast<std::uint16_t>(base + n), 0x77000000u + base + n);
        };
        // All queued before the window reads any: a reply refused by the system in the middle,
        // our own datagram and one too long between the others.
        LocalSender other;
        ASSERT_TRUE(other.Send(swipe({10, 55, 0, 7}, 1u)));
        realEndpoint->SendDatagram(kConsoleAddress, net::kReaderPort, Bytes{0xD2, 1});
        ASSERT_TRUE(other.Send(swipe({10, 55, 0, 7}, 2u)));
        ASSERT_TRUE(other.Send(Bytes(9000, 0xD1)));
        ASSERT_TRUE(other.Send(swipe({10, 66, 0, 5}, 3u)));
        ASSERT_TRUE(other.Send(swipe({10, 55, 0, 7}, 4u)));
        ASSERT_TRUE(other.Send(swipe({10, 55, 0, 7}, 5u)));
        const std::vector<std::string> owed{
            Hex(AckOf(swipe({10, 55, 0, 7}, 1u))), Hex(AckOf(swipe({10, 55, 0, 7}, 2u))),
            Hex(AckOf(swipe({10, 55, 0, 7}, 4u))), Hex(AckOf(swipe({10, 55, 0, 7}, 5u)))};
        const auto acknowledged = [&] {
            std::vector<std::string> seen;
            for (const json& d : readers->Received()) {
                const std::string hex = d.value("hex", "");
                if (std::find(owed.begin(), owed.end(), hex) != owed.end()) {
                    seen.push_back(hex);
                }
            }
            return seen;
        };
        EXPECT_TRUE(WaitUntil([&] { return acknowledged().size() >= owed.size(); }))
            << acknowledged().size() << " acknowledged; " << readers->Errors();
        QTest::qWait(100);
        EXPECT_EQ(acknowledged(), owed) << "each once, in the order of their reports";

        // The refused reply ends its own datagram only; the drops are told in their places.
        EXPECT_EQ(Fates(session.traffic(), first),
                  (std::vector<std::string>{"in handled", "out sent", "in own echo", "in handled",
                                            "out sent", "in oversize", "in abandoned", "out failed",
                                            "in handled", "out sent", "in handled", "out sent"}));
        const session::TrafficEntry* failed = session.traffic().find(first + 7);
        ASSERT_NE(failed, nullptr);
        EXPECT_EQ(failed->sentTo, "10.66.0.5");
        EXPECT_FALSE(failed->failure.empty());
        EXPECT_EQ(session.receiveCounts().abandoned, 1u);
        EXPECT_EQ(session.receiveCounts().acksSent, 4u);
        EXPECT_EQ(realEndpoint->DroppedDatagrams(), 2u);
        // The window shows the last report's card, whatever came between.
        char card[9];
        std::snprintf(card, sizeof card, "%08X", 0x77000000u + base + 5u);
        EXPECT_EQ(testing::Str(form->controls().card.cardNumberEdit->text()), card);
        form.reset();
    }
    Ip({"route", "del", "unreachable", kNowhere});
}

TEST_F(ReceiveBatchTest, TheOneDatagramPathAcknowledgesABurstOf2000Swipes) {
    auto readers = StartReaders();
    auto form = StartConsoleOn(net::ReceivePath::Single);
    ASSERT_GE(realEndpoint->ReceiveBufferBytes(), net::kWantedReceiveBuffer);

    constexpr int kSwipes = 2000;
    const SwipeBurst burst = Burst({10, 55, 0, 7}, kSwipes, 6007);
    readers->Send(burst.lines);
    WaitUntil([&] { return readers->Received().size() >= kSwipes; }, 60000);
    QTest::qWait(200);
    EXPECT_EQ(AcknowledgedOf(*readers, burst), static_cast<std::size_t>(kSwipes))
        << readers->Errors();
    EXPECT_EQ(readers->Received().size(), static_cast<std::size_t>(kSwipes))
        << "one acknowledgement per swipe and nothing else";
    EXPECT_EQ(form->session().receiveCounts().acksSent, static_cast<std::uint64_t>(kSwipes));
}

}  // namespace
}  // namespace t55
