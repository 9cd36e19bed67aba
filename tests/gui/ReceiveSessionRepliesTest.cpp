// The replies of the receive session: every datagram a report asks for goes the replies' way,
// the operator's commands do not, and a reply the endpoint drops on purpose costs the report
// none of its other effects, while a reply the system refuses still ends the datagram.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GuiDoubles.h"
#include "session/ReceiveSession.h"

namespace t55::session {
namespace {

using t55::testing::RecordingEndpoint;
using Bytes = std::vector<std::uint8_t>;

class ShownView final : public ReceiveView {
public:
    std::vector<std::string> shown;

    std::string machineText() const override { return "1"; }
    void showReport(const std::string& text) override { shown.push_back("report:" + text); }
    void showCardNumber(const std::string& text) override { shown.push_back("card:" + text); }
    void showBlockData(const std::string& text) override { shown.push_back("data:" + text); }
    void showCardStatus(const std::string& text) override { shown.push_back("status:" + text); }
    void showClock(const std::array<std::string, 6>&) override { shown.push_back("clock"); }
    void addOrReplaceReader(const core::ReaderRow&) override { shown.push_back("reader"); }
    // Closed at once, as if OK were pressed straight away.
    void openMessage(const std::string& text, std::function<void()> closed) override {
        shown.push_back("message:" + text);
        closed();
    }
};

class ReceiveSessionRepliesTest : public t55::testing::RecordedSessionTest<ShownView> {
protected:
    // What the view shows for `datagram`, once the event loop has written the report.
    std::vector<std::string> ShownFor(const Bytes& datagram) {
        view.shown.clear();
        endpoint->Receive(datagram);
        QCoreApplication::processEvents();
        return view.shown;
    }
};

// An area read from "reader" 255.255.255.255: its reply (the display command) comes first, then
// the card, the report line and the data.
const Bytes kAreaRead{0xC5, 255, 255, 255, 255, 1, 0, 1, 0x78, 0x56, 0x34, 0x12, 3, 0x0C};

TEST_F(ReceiveSessionRepliesTest, RepliesGoTheRepliesWayAndCommandsTheCommandsWay) {
    const std::vector<std::string> sentShows = ShownFor(kAreaRead);
    ASSERT_EQ(log.sent.size(), 1u);
    EXPECT_TRUE(log.sent[0].reply);
    EXPECT_EQ(log.sent[0].address, "255.255.255.255") << "the rule is the endpoint's";
    ASSERT_EQ(sentShows.size(), 3u);

    const Bytes search{0xA5};
    session->send("255.255.255.255", search);
    ASSERT_EQ(log.sent.size(), 2u);
    EXPECT_FALSE(log.sent[1].reply);

    for (const net::ReplyOutcome dropped :
         {net::ReplyOutcome::RefusedAddress, net::ReplyOutcome::DroppedFullQueue,
          net::ReplyOutcome::DroppedUnresolved}) {
        endpoint->dropReplies = dropped;
        EXPECT_EQ(ShownFor(kAreaRead), sentShows)
            << "a reply dropped on purpose must not cost the report its other effects ("
            << static_cast<int>(dropped) << ")";
    }
    EXPECT_EQ(log.sent.size(), 2u);

    // A reply the system refuses keeps the old rule: the rest of the datagram is dropped.
    endpoint->dropReplies.reset();
    endpoint->refuseSends = true;
    EXPECT_TRUE(ShownFor(kAreaRead).empty());
}

}  // namespace
}  // namespace t55::session
