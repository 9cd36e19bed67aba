// The times the traffic log stamps: a reply carries the time of the report it answers, however
// long the report's other effects took, and everything else the time it was recorded.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "GuiDoubles.h"
#include "session/ReceiveSession.h"

namespace t55::session {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr auto kSlow = std::chrono::milliseconds(5);

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Its card field takes a while to show, as a busy window's might.
class SlowView final : public ReceiveView {
public:
    std::string machineText() const override { return "1"; }
    void showReport(const std::string&) override {}
    void showCardNumber(const std::string&) override { std::this_thread::sleep_for(kSlow); }
    void showBlockData(const std::string&) override {}
    void showCardStatus(const std::string&) override {}
    void showClock(const std::array<std::string, 6>&) override {}
    void addOrReplaceReader(const core::ReaderRow&) override {}
    void openMessage(const std::string&, std::function<void()> closed) override { closed(); }
};

using TrafficLogStampTest = t55::testing::RecordedSessionTest<SlowView>;

// A swipe: its line, then its card number (slow), then its acknowledgement.
const Bytes kSwipe{0xD1, 10, 55, 0, 7, 1, 0, 42, 0, 0x9C, 0x2E, 0x5F, 0x0B};

TEST_F(TrafficLogStampTest, AReplyTakesItsReportsTimeAndTheRestTheirOwn) {
    const std::int64_t before = NowMs();
    endpoint->Receive(kSwipe);
    QCoreApplication::processEvents();
    const TrafficLog& traffic = session->traffic();
    ASSERT_EQ(traffic.size(), 2u);
    const TrafficEntry& report = traffic.at(0);
    const TrafficEntry& ack = traffic.at(1);
    ASSERT_EQ(ack.direction, TrafficDirection::Sent);
    ASSERT_TRUE(ack.reply);
    const std::int64_t reported = report.msSinceEpoch;
    EXPECT_GE(reported, before);
    EXPECT_EQ(ack.msSinceEpoch, reported);

    // The operator's command is stamped when it goes, and so is the next report.
    std::this_thread::sleep_for(kSlow);
    session->send("10.55.0.7", Bytes{0x96});
    endpoint->Receive(kSwipe);
    QCoreApplication::processEvents();
    ASSERT_EQ(traffic.size(), 5u);
    EXPECT_GE(traffic.at(2).msSinceEpoch, reported + kSlow.count());
    EXPECT_GE(traffic.at(3).msSinceEpoch, traffic.at(2).msSinceEpoch);
    EXPECT_EQ(traffic.at(4).msSinceEpoch, traffic.at(3).msSinceEpoch);
}

TEST(TrafficLogStamp, ARecordGivenATimeKeepsItAndTheNextReadsTheClock) {
    TrafficLog log(2);
    const Bytes bytes{1, 2, 3};
    for (const std::int64_t ms : {std::int64_t{0}, std::int64_t{1'766'000'000'123}}) {
        EXPECT_EQ(log.record(TrafficDirection::Sent, bytes, ms).msSinceEpoch, ms);
        const std::int64_t before = NowMs();
        EXPECT_GE(log.record(TrafficDirection::Received, bytes).msSinceEpoch, before);
    }
}

}  // namespace
}  // namespace t55::session
