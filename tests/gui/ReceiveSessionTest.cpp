// The receive session without a window: what it shows and sends for each datagram, the latest
// report once an event-loop turn, and the port of its commands.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GuiDoubles.h"
#include "session/ReceiveSession.h"
#include "sim/ReaderReports.h"

namespace t55::session {
namespace {

using t55::testing::RecordingEndpoint;
using Bytes = std::vector<std::uint8_t>;

// Records what the session shows, in order.
class RecordingView final : public ReceiveView {
public:
    std::vector<std::string> shown;
    // What the session reads as the machine number when it answers an area read; a test changes it
    // to make that answer fail or succeed.
    std::string machine = "00000";

    std::string machineText() const override { return machine; }
    void showReport(const std::string& text) override { shown.push_back("report:" + text); }
    void showCardNumber(const std::string& text) override { shown.push_back("card:" + text); }
    void showBlockData(const std::string& text) override { shown.push_back("data:" + text); }
    void showCardStatus(const std::string& text) override { shown.push_back("status:" + text); }
    void showClock(const std::array<std::string, 6>& f) override {
        shown.push_back("clock:" + f[0] + "-" + f[5]);
    }
    void addOrReplaceReader(const core::ReaderRow& row) override {
        shown.push_back("reader:" + row[core::column::kSerial]);
    }
    // Closed at once, as if OK were pressed straight away.
    void openMessage(const std::string& text, std::function<void()> closed) override {
        // Recorded before closed() runs, so anything shown from inside that call is listed after
        // this box.
        shown.push_back("message:" + text);
        closed();
    }
};

Bytes Swipe(std::uint16_t sequence, std::uint32_t card) {
    return sim::EncodeCardSwipe(0xD1, {{10, 0, 0, 7}, 5, sequence}, card);
}

// The report line gives the card as ten decimal digits, while the card field has eight hexadecimal
// ones: FFFFFFFF there is 4294967295 here. The address and machine number are the fixed ones from
// Swipe.
std::string SwipeLine(std::uint16_t sequence, const char* card) {
    return "report:接收：读卡器IP地址[10.0.0.7],机号[5],数据包序号[" + std::to_string(sequence) +
           "],物理卡号[" + card + "]";
}

class ReceiveSessionTest : public t55::testing::RecordedSessionTest<RecordingView> {};

TEST_F(ReceiveSessionTest, ABurstIsAcknowledgedInOrderAndOnlyItsLastReportIsShownOnce) {
    for (std::uint16_t sequence = 1; sequence <= 3; ++sequence) {
        endpoint->Receive(Swipe(sequence, sequence));
    }
    // Cards are shown during Receive itself. The report line is kept back, and each new one
    // replaces the one before it.
    EXPECT_EQ(view.shown,
              (std::vector<std::string>{"card:00000001", "card:00000002", "card:00000003"}))
        << "no report line before the event loop runs";
    ASSERT_EQ(log.sent.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(log.sent[i].address, "10.0.0.7");
        EXPECT_EQ(log.sent[i].port, 39169);
        // Byte 7 carries the low byte of the sequence number, so the replies read 1, 2, 3 in order
        // of arrival.
        EXPECT_EQ(log.sent[i].bytes[7], i + 1);
    }

    QCoreApplication::processEvents();
    // A second turn would bring out a line written twice. The total stays at 4: three cards and
    // one report.
    QCoreApplication::processEvents();
    EXPECT_EQ(view.shown.size(), 4u);
    EXPECT_EQ(view.shown.back(), SwipeLine(3, "0000000003"));
}

TEST_F(ReceiveSessionTest, ABoxSeesTheLatestReportAndAnEmptiedReportStaysEmpty) {
    endpoint->Receive(Swipe(1, 1));
    // A configuration result: its report line, then its box.
    endpoint->Receive({0x20, 192, 168, 1, 218, 1, 0, 0, 0x20, 6, 10, 11, 12, 13, 14, 15});
    ASSERT_GE(view.shown.size(), 2u);
    // The box must open on its own report line, so that line is written at once, just before the
    // box, without waiting for the event loop.
    EXPECT_EQ(view.shown[view.shown.size() - 2].substr(0, 7), "report:");
    EXPECT_EQ(view.shown.back(), "message:写配值块成功！");

    view.shown.clear();
    endpoint->Receive(Swipe(2, 2));
    // Discards the line still waiting, so the turn below has nothing to write. The card was shown
    // already and stays.
    session->dropPendingReport();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.shown, std::vector<std::string>{"card:00000002"});

    endpoint->Receive(Swipe(3, 3));
    // Writes the waiting line at once; no event loop runs between here and the check.
    session->flushReport();
    EXPECT_EQ(view.shown.back(), SwipeLine(3, "0000000003"));
}

TEST_F(ReceiveSessionTest, AFailureAbandonsTheRestOfItsDatagramOnly) {
    endpoint->refuseSends = true;
    endpoint->Receive(Swipe(1, 0xFFFFFFFF));
    QCoreApplication::processEvents();
    // Both effects come before the acknowledgement, so its refusal cannot take them back. The
    // report appears second because it waited for the event loop.
    EXPECT_EQ(view.shown, (std::vector<std::string>{"card:FFFFFFFF", SwipeLine(1, "4294967295")}))
        << "shown before the acknowledgement was refused";

    // An area read is answered with the machine number, which must be an integer text.
    view.shown.clear();
    endpoint->refuseSends = false;
    // Not an integer, so the reply cannot be built. It comes first among the effects of an area
    // read, so nothing of that datagram is shown or sent.
    view.machine = "x";
    const Bytes areaRead{0xC5, 10, 0, 0, 7, 1, 0, 1, 0x78, 0x56, 0x34, 0x12, 3, 0x0C};
    endpoint->Receive(areaRead);
    EXPECT_TRUE(view.shown.empty());
    EXPECT_TRUE(log.sent.empty());

    view.machine = "258";
    endpoint->Receive(areaRead);
    ASSERT_EQ(log.sent.size(), 1u);
    // The machine number goes out low byte first: 258 is 1 * 256 + 2, which gives 2 and then 1.
    EXPECT_EQ(log.sent[0].bytes[1], 2);
    EXPECT_EQ(log.sent[0].bytes[2], 1);
}

TEST_F(ReceiveSessionTest, CommandsGoToUdpPortWhichMovesOnlyWithASuccessfulOpening) {
    EXPECT_EQ(session->openAt(40000, nullptr), net::OpenResult::Opened);
    EXPECT_EQ(session->udpPort(), 40000);
    const Bytes search{0x01};
    session->send("255.255.255.255", search);
    ASSERT_EQ(log.sent.size(), 1u);
    EXPECT_EQ(log.sent[0].port, 40000);

    endpoint->openResult = net::OpenResult::AddressInUse;
    EXPECT_EQ(session->openAt(40001, nullptr), net::OpenResult::AddressInUse);
    // A failed opening leaves the command port at 40000, the last one that opened.
    EXPECT_EQ(session->udpPort(), 40000);
    // At start the port is the default one, whatever the opening gives.
    EXPECT_EQ(session->openAtStart(nullptr), net::OpenResult::AddressInUse);
    EXPECT_EQ(session->udpPort(), 39169);
    // Each attempt is listed, the failed ones too, which shows that openAtStart really tried the
    // default port.
    EXPECT_EQ(log.opens, (std::vector<std::uint16_t>{40000, 40001, 39169}));

    endpoint->refuseSends = true;
    // A command's failure reaches its caller as an exception, whereas a refused reply ends its
    // datagram inside the session.
    EXPECT_THROW(session->send("10.0.0.7", search), net::SendError);
}

}  // namespace
}  // namespace t55::session
