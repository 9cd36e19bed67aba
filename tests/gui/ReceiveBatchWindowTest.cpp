// A batch of datagrams read at once: the window shows it once at its end, a box sees what came
// before it, and a reply held for the batch that fails after all ends only its own datagram.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GuiDoubles.h"
#include "net/UdpEndpoint.h"
#include "session/ReceiveSession.h"
#include "sim/ReaderDiscovery.h"
#include "sim/ReaderReports.h"
#include "ui/MainWindow.h"
#include "ui/ReaderTableModel.h"

namespace t55::ui {
namespace {

using t55::testing::RecordingPrompter;
using t55::testing::Str;
using Bytes = std::vector<std::uint8_t>;
using session::TrafficFate;

// An endpoint that reads in batches as a test says: between Begin and End, a reply that is its
// datagram's last is held, and End sends them, failing those the test names first.
class BatchEndpoint final : public net::UdpEndpoint {
public:
    // Written down at the moment it is asked for, so a held reply is counted here before End
    // settles what becomes of it.
    struct Reply {
        Bytes bytes;
        bool held = false;
    };
    std::vector<Reply> replies;  // in the order asked for
    // What End does to the held reply of each token named here.
    std::vector<std::pair<std::uint64_t, net::ReplyOutcome>> dropAtEnd;
    // The tokens whose held reply End reports with a send error. A token in neither list gets no
    // notice, so the Sent given when it was asked for stands.
    std::vector<std::uint64_t> refuseAtEnd;

    net::OpenResult OpenEndpoint(std::uint16_t, std::string*) override {
        return net::OpenResult::Opened;
    }
    void BindToAdapter(const std::string&) override {}
    void SendDatagram(const core::Ipv4Address&, std::uint16_t,
                      std::span<const std::uint8_t>) override {}
    net::ReplyOutcome SendReply(const std::string&, std::uint16_t,
                                std::span<const std::uint8_t> bytes) override {
        replies.push_back({{bytes.begin(), bytes.end()}, false});
        return net::ReplyOutcome::Sent;
    }
    net::ReplyOutcome SendLastReply(const std::string& address, std::uint16_t port,
                                    std::span<const std::uint8_t> bytes,
                                    std::uint64_t token) override {
        if (!batch_) {
            return SendReply(address, port, bytes);
        }
        replies.push_back({{bytes.begin(), bytes.end()}, true});
        tokens_.push_back(token);
        return net::ReplyOutcome::Sent;
    }

    void Begin() {
        // Set before the notice goes out, so that a last reply asked for during the notice would
        // already be held.
        batch_ = true;
        NotifyBatch(true);
    }
    // The sender is the same for every datagram, whatever reader address the bytes themselves
    // carry.
    void Receive(const Bytes& datagram) const { Deliver(datagram, {{10, 0, 0, 7}, 39169}); }
    // The order matters: failed replies are reported while the batch is still open, and the
    // closing notice comes last, so whatever is shown at the end of the batch already takes the
    // failures into account.
    void End() {
        for (const std::uint64_t token : tokens_) {
            for (const auto& [dropped, outcome] : dropAtEnd) {
                if (dropped == token) {
                    NotifyHeldReply(token, outcome, nullptr);
                }
            }
            if (std::find(refuseAtEnd.begin(), refuseAtEnd.end(), token) != refuseAtEnd.end()) {
                const net::SendError failure("No route to host");
                // The error pointer is what marks the refusal, as the outcome beside it still says
                // Sent. The error is a local object, so the pointer holds good during this call
                // and no longer.
                NotifyHeldReply(token, net::ReplyOutcome::Sent, &failure);
            }
        }
        tokens_.clear();
        batch_ = false;
        NotifyBatch(false);
    }

private:
    bool batch_ = false;
    std::vector<std::uint64_t> tokens_;
};

// The sequence number comes back in byte 7 of the acknowledgement, which lets a test tell whose
// reply it is looking at.
Bytes Swipe(std::uint16_t sequence, std::uint32_t card) {
    return sim::EncodeCardSwipe(0xD1, {{10, 0, 0, 7}, 5, sequence}, card);
}

// The card number as the window shows it: eight hexadecimal digits with leading zeros, so 3 gives
// "00000003". Nine chars hold the widest 32-bit value and its terminator.
std::string CardText(std::uint32_t card) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", card);
    return text;
}

// The one argument goes into the address, the machine number and the serial, so different values
// make different readers, and the same value makes the same report again. Reader(1) is listed
// under serial "000-000-000-001".
Bytes Reader(std::uint8_t last) {
    sim::VirtualReader r;
    r.model = sim::ReaderModel::Old;
    r.address = {10, 0, 0, last};
    r.mask = {255, 255, 255, 0};
    r.machineNo = last;
    r.serial = {0, 0, 0, last};
    return sim::EncodeOwnReport(r);
}

// A configuration block written: its report line, then its box.
const Bytes kConfigWritten{0x20, 10, 0, 0, 7, 1, 0, 0, 0x20, 6, 10, 11, 12, 13, 14, 15};
// A card area read: answered at once, then its card, report and data.
const Bytes kAreaRead{0xC5, 10, 0, 0, 7, 1, 0, 1, 0x78, 0x56, 0x34, 0x12, 3, 0x0C};

class ReceiveBatchWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto owned = std::make_unique<BatchEndpoint>();
        endpoint = owned.get();
        MainWindowServices services;
        services.endpoint = std::move(owned);
        services.prompter = &prompter;
        services.lookups = t55::testing::NoHostLookups();
        services.adapterList = [] { return std::vector<net::AdapterInfo>{}; };
        form = std::make_unique<MainWindow>(std::move(services));
        form->show();
        QApplication::processEvents();
    }
    std::string ShownCard() const { return Str(form->controls().card.cardNumberEdit->text()); }
    std::vector<std::string> ListedSerials() const {
        std::vector<std::string> serials;
        for (std::size_t i = 0; i < form->readers().Size(); ++i) {
            serials.push_back(form->readers().Row(i)[core::column::kSerial]);
        }
        return serials;
    }

    // Declared before form, so it is destroyed after the window that holds a pointer to it.
    RecordingPrompter prompter;
    BatchEndpoint* endpoint = nullptr;
    std::unique_ptr<MainWindow> form;
};

TEST_F(ReceiveBatchWindowTest, ABatchIsShownAtItsEndTheLastCardWinningAndNewRowsInOneInsertion) {
    const std::string before = ShownCard();
    // Attached before the first batch, so it counts each insertion signal from the empty table on.
    QSignalSpy inserted(form->controls().readerRows, &QAbstractItemModel::rowsInserted);
    endpoint->Begin();
    endpoint->Receive(Swipe(1, 0x11111111));
    endpoint->Receive(Reader(1));
    endpoint->Receive(Reader(2));
    endpoint->Receive(Reader(3));
    endpoint->Receive(Swipe(2, 0x22222222));
    EXPECT_EQ(ShownCard(), before) << "nothing reaches the widgets inside the batch";
    EXPECT_EQ(form->controls().readerRows->rowCount(), 0);
    // Two, not five: the swipes are answered, while the three reader reports ask for no reply.
    EXPECT_EQ(endpoint->replies.size(), 2u) << "the acknowledgements do not wait for the end";
    endpoint->End();

    EXPECT_EQ(ShownCard(), CardText(0x22222222));
    EXPECT_EQ(ListedSerials(),
              (std::vector<std::string>{"000-000-000-001", "000-000-000-002", "000-000-000-003"}));
    // Three new rows but one signal: inserting them one by one would give a count of 3.
    EXPECT_EQ(inserted.count(), 1);

    // A reader that reports again within a batch still moves to the end, once; a batch that
    // follows closely is shown a little later, with whatever else follows it.
    endpoint->Begin();
    // From the order 1, 2, 3, reader 4 makes it 1, 2, 3, 4. The first report of reader 1 then
    // makes it 2, 3, 4, 1, and its second leaves that unchanged.
    endpoint->Receive(Reader(4));
    endpoint->Receive(Reader(1));
    endpoint->Receive(Reader(1));
    endpoint->Receive(Swipe(3, 0x33333333));
    endpoint->End();
    // The wait is for the card alone. The rows are checked straight after it, so they must be
    // shown no later than the card.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ShownCard() == CardText(0x33333333); }, 1000));
    EXPECT_EQ(ListedSerials(), (std::vector<std::string>{"000-000-000-002", "000-000-000-003",
                                                         "000-000-000-004", "000-000-000-001"}));
    EXPECT_EQ(form->controls().readerRows->rowCount(), 4);
}

TEST_F(ReceiveBatchWindowTest, TheEndOfAFlowIsShownAsSoonAsItPausesNotAtTheDisplayPeriodsEnd) {
    // Batches a millisecond apart are a flow: after the first, they wait to be shown together.
    QElapsedTimer flow;
    flow.start();
    std::uint16_t sequence = 0;
    while (flow.elapsed() < 40) {
        ++sequence;
        endpoint->Begin();
        endpoint->Receive(Swipe(sequence, 0x1000 + sequence));
        endpoint->End();
        QTest::qWait(1);
    }
    QElapsedTimer pause;
    pause.start();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return ShownCard() == CardText(0x1000 + sequence); }, 1000));
    EXPECT_LT(pause.elapsed(), session::kDisplayPeriod.count() / 2)
        << "the last swipe waited for the display period";
}

TEST_F(ReceiveBatchWindowTest, ABoxInTheMiddleOfABatchSeesWhatCameBeforeItAndHoldsNoReplyBack) {
    prompter.keepBoxesOpen = true;
    // Stays empty if no box is shown, and an empty optional equals no string, so the check below
    // cannot pass by accident.
    std::optional<std::string> cardBehindTheBox;
    prompter.whileShown = [&] { cardBehindTheBox = ShownCard(); };
    endpoint->Begin();
    endpoint->Receive(Swipe(1, 0x11111111));
    endpoint->Receive(kConfigWritten);
    endpoint->Receive(Swipe(2, 0x22222222));
    endpoint->End();
    ASSERT_EQ(prompter.openBoxes.size(), 1u);
    // The first swipe's card, not the one shown before the batch: its effects had to be drawn
    // early, ahead of the box, although the batch was still open.
    EXPECT_EQ(cardBehindTheBox, CardText(0x11111111));
    EXPECT_EQ(ShownCard(), CardText(0x22222222));
    ASSERT_EQ(endpoint->replies.size(), 2u) << "both swipes answered while the box is up";
    // The written block asks for no reply, so index 1 is the acknowledgement of the second swipe,
    // sequence 2.
    EXPECT_EQ(endpoint->replies[1].bytes[7], 2);
    prompter.closeBox();
}

TEST_F(ReceiveBatchWindowTest, OnlyADatagramsLastReplyIsHeld) {
    endpoint->Begin();
    // The reply to an area read comes before its other effects, so it must go out through
    // SendReply. A swipe's acknowledgement is its last effect and may be held.
    endpoint->Receive(kAreaRead);
    endpoint->Receive(Swipe(1, 1));
    endpoint->End();
    ASSERT_EQ(endpoint->replies.size(), 2u);
    EXPECT_FALSE(endpoint->replies[0].held) << "effects follow it, which its failure would end";
    EXPECT_TRUE(endpoint->replies[1].held);
}

// Tokens are given in the order the session asks; the second swipe's is 1.
TEST_F(ReceiveBatchWindowTest, AHeldReplyThatFailsAtTheBatchsEndEndsOnlyItsOwnDatagram) {
    // What is expected for the second of three swipes when its held reply fails. A refusal also
    // abandons the datagram, while a full queue marks the reply alone and leaves the datagram
    // handled.
    struct Case {
        const char* what;
        bool refused;
        TrafficFate replyFate;
        TrafficFate datagramFate;
        std::uint64_t abandoned;
    };
    for (const Case& c :
         {Case{"refused", true, TrafficFate::SendFailed, TrafficFate::Abandoned, 1},
          Case{"full queue", false, TrafficFate::ReplyDroppedFullQueue, TrafficFate::Handled, 0}}) {
        SCOPED_TRACE(c.what);
        // Each case needs a new window and endpoint, so that tokens start at 0 again and no counts
        // are left from the case before.
        SetUp();
        const session::ReceiveSession& session = form->session();
        // Log entries are found by sequence number, so the checks below count from here instead of
        // assuming that the log starts at a given number.
        const std::uint64_t first = session.traffic().nextSequence();
        if (c.refused) {
            endpoint->refuseAtEnd = {1};
        } else {
            endpoint->dropAtEnd = {{1, net::ReplyOutcome::DroppedFullQueue}};
        }
        endpoint->Begin();
        for (std::uint16_t n = 1; n <= 3; ++n) {
            endpoint->Receive(Swipe(n, n));
        }
        endpoint->End();

        const session::TrafficLog& log = session.traffic();
        ASSERT_EQ(log.nextSequence() - first, 6u);
        for (std::uint64_t i = 0; i < 6; ++i) {
            // Each swipe logs its datagram and then its reply, so the pairs are 0-1, 2-3 and 4-5.
            // Entry 3 gives 3 / 2 == 1 and 3 % 2 == 1: the reply of the second swipe.
            const bool second = i / 2 == 1;
            const bool reply = i % 2 == 1;
            const TrafficFate expected = !second
                                             ? (reply ? TrafficFate::Sent : TrafficFate::Handled)
                                         : reply ? c.replyFate
                                                 : c.datagramFate;
            EXPECT_EQ(log.find(first + i)->fate, expected) << "entry " << i;
        }
        // Entry 3 is the failed reply. It carries an error text when the system refused it, and
        // none when the queue was full.
        EXPECT_EQ(log.find(first + 3)->failure.empty(), !c.refused);
        EXPECT_EQ(session.receiveCounts().abandoned, c.abandoned);
        // Two in both cases: the failed reply must not stay counted as sent, although
        // SendLastReply first answered Sent for all three.
        EXPECT_EQ(session.receiveCounts().acksSent, 2u);
        EXPECT_EQ(ShownCard(), CardText(3)) << "the others' effects stand";
    }
}

}  // namespace
}  // namespace t55::ui
