// The boxes that received results raise: one on screen at a time, the others waiting in arrival
// order up to a bound, and the receive path going on while any is open; the real box does not
// wait, and nothing is called back once the window or the session is gone.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "GuiDoubles.h"
#include "session/BoxQueue.h"
#include "session/ReceiveSession.h"
#include "sim/ReaderReports.h"
#include "ui/Facilities.h"
#include "ui/MainWindow.h"

namespace t55::session {
namespace {

using t55::testing::RecordingEndpoint;
using t55::testing::RecordingPrompter;
using t55::testing::Str;
using Bytes = std::vector<std::uint8_t>;

// Keeps every box open until the test closes it, the way an operator who looks away does.
class BoxView final : public ReceiveView {
public:
    std::vector<std::string> opened;            // box texts, in the order they opened
    std::vector<std::string> reportWhenOpened;  // the report line shown as each opened
    std::deque<std::function<void()>> open;     // closers of the boxes still open
    std::string report;
    std::string card;
    int failOpens = 0;  // this many openings fail from now on

    std::string machineText() const override { return "00000"; }
    void showReport(const std::string& text) override { report = text; }
    void showCardNumber(const std::string& text) override { card = text; }
    void showBlockData(const std::string&) override {}
    void showCardStatus(const std::string&) override {}
    void showClock(const std::array<std::string, 6>&) override {}
    void addOrReplaceReader(const core::ReaderRow&) override {}
    void openMessage(const std::string& text, std::function<void()> closed) override {
        if (failOpens > 0) {
            --failOpens;
            throw std::runtime_error("no box today");
        }
        opened.push_back(text);
        reportWhenOpened.push_back(report);
        open.push_back(std::move(closed));
    }
    void closeOldest() {
        const std::function<void()> closed = std::move(open.front());
        open.pop_front();
        closed();
    }
};

Bytes Swipe(std::uint16_t sequence) {
    return sim::EncodeCardSwipe(0xD1, {{10, 0, 0, 7}, 5, sequence}, sequence);
}

std::string SwipeLine(std::uint16_t sequence) {
    char card[11];
    std::snprintf(card, sizeof card, "%010u", static_cast<unsigned>(sequence));
    return "接收：读卡器IP地址[10.0.0.7],机号[5],数据包序号[" + std::to_string(sequence) +
           "],物理卡号[" + card + "]";
}

// A card area's password changed: answered with a display text, then its box, whose text names
// the area, so that every one can be told apart.
Bytes AreaPasswordChanged(std::uint8_t area) {
    Bytes datagram{0xCD, 0x3A, 10, 0, 0, 7, 0, 0, 0, 0x78, 0x56, 0x34, 0x12, area, 0};
    return datagram;
}

std::string AreaPasswordText(int area) {
    return "更改卡第" + std::to_string(area) + "区密码：卡号[12345678],提示：成功！";
}

// A block read refused for want of a password: a box, the report memo left as it was.
const Bytes kReadNeedsPassword{0x21, 10, 0, 0, 7, 1, 0, 3};
const std::string kReadNeedsPasswordText = "此卡读卡时需要密码，请重新操作！";
// A configuration block written: its report line, then its box.
const Bytes kConfigWritten{0x20, 10, 0, 0, 7, 1, 0, 0, 0x20, 6, 10, 11, 12, 13, 14, 15};
const std::string kConfigWrittenText = "写配值块成功！";

class ReceivedBoxesTest : public t55::testing::RecordedSessionTest<BoxView> {};

TEST_F(ReceivedBoxesTest, OneBoxAtATimeInArrivalOrderAndBeyondThirtyTwoWaitingTheRestAreCounted) {
    constexpr std::size_t kResults = 40;
    constexpr std::uint64_t kDropped = kResults - 1 - kWaitingBoxLimit;
    for (std::size_t area = 0; area < kResults; ++area) {
        endpoint->Receive(AreaPasswordChanged(static_cast<std::uint8_t>(area)));
    }
    EXPECT_EQ(log.sent.size(), kResults) << "every result answered while the first box is up";
    EXPECT_EQ(view.opened, std::vector<std::string>{AreaPasswordText(0)});
    EXPECT_EQ(session->waitingBoxes(), kWaitingBoxLimit);
    EXPECT_EQ(session->droppedBoxes(), kDropped);

    for (std::size_t shown = 1; shown <= kWaitingBoxLimit; ++shown) {
        view.closeOldest();
        ASSERT_EQ(view.open.size(), 1u) << "the next opens only once the last is closed";
        ASSERT_EQ(view.opened.size(), shown + 1);
        EXPECT_EQ(view.opened.back(), AreaPasswordText(static_cast<int>(shown)));
        EXPECT_EQ(session->waitingBoxes(), kWaitingBoxLimit - shown);
    }
    view.closeOldest();
    EXPECT_TRUE(view.open.empty());

    // With the queue empty again a result opens at once, and the count of the lost ones stays.
    endpoint->Receive(AreaPasswordChanged(200));
    EXPECT_EQ(view.opened.back(), AreaPasswordText(200));
    EXPECT_EQ(view.open.size(), 1u);
    EXPECT_EQ(session->droppedBoxes(), kDropped);
}

TEST_F(ReceivedBoxesTest, WhileABoxIsUpEveryDatagramIsHandledAndTheNextOpensOnTheLatestReport) {
    endpoint->Receive(kReadNeedsPassword);
    ASSERT_EQ(view.opened, std::vector<std::string>{kReadNeedsPasswordText});
    endpoint->Receive(kConfigWritten);
    EXPECT_EQ(session->waitingBoxes(), 1u);

    constexpr std::uint16_t kSwipes = 500;
    for (std::uint16_t sequence = 1; sequence <= kSwipes; ++sequence) {
        endpoint->Receive(Swipe(sequence));
    }
    ASSERT_EQ(log.sent.size(), kSwipes);
    EXPECT_EQ(log.sent.back().bytes[7], kSwipes & 0xFF);
    EXPECT_EQ(view.card, "000001F4");
    QApplication::processEvents();
    EXPECT_EQ(view.report, SwipeLine(kSwipes)) << "the report memo follows behind the box";

    // The line of the swipe that came last is shown before the waiting box opens on it.
    endpoint->Receive(Swipe(kSwipes + 1));
    view.closeOldest();
    EXPECT_EQ(view.opened, (std::vector<std::string>{kReadNeedsPasswordText, kConfigWrittenText}));
    EXPECT_EQ(view.reportWhenOpened.back(), SwipeLine(kSwipes + 1));
}

TEST_F(ReceivedBoxesTest, ABoxThatCannotOpenCostsOnlyItselfAndTheQueueGoesOn) {
    view.failOpens = 1;
    endpoint->Receive(kReadNeedsPassword);
    EXPECT_TRUE(view.opened.empty());
    endpoint->Receive(kConfigWritten);
    ASSERT_EQ(view.opened, std::vector<std::string>{kConfigWrittenText}) << "no box stuck open";

    // Failing while the next waiting one opens, where no datagram could be abandoned.
    endpoint->Receive(AreaPasswordChanged(1));
    endpoint->Receive(AreaPasswordChanged(2));
    view.failOpens = 1;
    view.closeOldest();
    EXPECT_EQ(view.opened.back(), AreaPasswordText(2));
    EXPECT_EQ(view.open.size(), 1u);
    EXPECT_EQ(session->waitingBoxes(), 0u);
}

TEST(BoxQueue, AClosingThatComesTwiceOrAfterTheQueueIsGoneChangesNothing) {
    std::vector<std::string> opened;
    std::vector<BoxQueue::Closed> closers;
    auto queue = std::make_unique<BoxQueue>([&](const std::string& text, BoxQueue::Closed closed) {
        opened.push_back(text);
        closers.push_back(std::move(closed));
    });
    queue->post("a");
    queue->post("b");
    queue->post("c");
    closers[0]();
    closers[0]();
    EXPECT_EQ(opened, (std::vector<std::string>{"a", "b"})) << "b is still on screen";
    EXPECT_TRUE(queue->boxOnScreen());

    queue.reset();
    closers[1]();
    EXPECT_EQ(opened, (std::vector<std::string>{"a", "b"}));
}

TEST(BoxQueue, BoxesClosedBeforeTheirOpeningReturnsAndPostsFromInsideKeepTheirOrder) {
    std::vector<std::string> opened;
    BoxQueue* self = nullptr;
    BoxQueue queue([&](const std::string& text, BoxQueue::Closed closed) {
        opened.push_back(text);
        if (text == "a") {
            self->post("posted while a was opening");
        }
        closed();
    });
    self = &queue;
    queue.post("a");
    queue.post("b");
    EXPECT_EQ(opened, (std::vector<std::string>{"a", "posted while a was opening", "b"}));
    EXPECT_FALSE(queue.boxOnScreen());
    EXPECT_EQ(queue.waiting(), 0u);
}

// The window: received boxes through the prompter, the operator's own box beside them, and a
// window closed with boxes up and waiting.
TEST(ReceivedBoxesWindow, BoxesDoNotHoldUpTheWindowAndOutliveItHarmlessly) {
    RecordingEndpoint::Log log;
    RecordingPrompter prompter;
    prompter.keepBoxesOpen = true;
    RecordingEndpoint* endpoint = nullptr;
    auto form = t55::testing::ShownRecordedWindow(log, prompter, &endpoint);
    const ui::MainWindowControls& c = form->controls();

    endpoint->Receive(kReadNeedsPassword);
    ASSERT_EQ(prompter.openBoxes.size(), 1u);
    EXPECT_EQ(Str(prompter.openBoxes.front().text), kReadNeedsPasswordText);
    endpoint->Receive(Swipe(9));
    ASSERT_EQ(log.sent.size(), 1u);
    EXPECT_EQ(Str(c.card.cardNumberEdit->text()), "00000009");
    endpoint->Receive(kConfigWritten);
    endpoint->Receive(AreaPasswordChanged(4));
    EXPECT_EQ(prompter.openBoxes.size(), 1u);
    EXPECT_EQ(form->session().waitingBoxes(), 2u);

    // The port changes; the operator's box is shown as ever, the received ones still wait.
    c.hostPortEdit->setText("40000");
    form->changeHostPort();
    EXPECT_EQ(prompter.messages.back(), ui::kPortChangedMessage);
    EXPECT_EQ(form->session().waitingBoxes(), 2u);
    prompter.closeBox();
    ASSERT_EQ(prompter.openBoxes.size(), 1u);
    EXPECT_EQ(Str(prompter.openBoxes.front().text), kConfigWrittenText);
    EXPECT_EQ(Str(c.card.reportMemo->toPlainText()),
              "接收：读卡器IP地址[10.0.0.7],机号[1],卡无线转输分频比[32],卡号[0A0B0C0D0E0F]")
        << "its line shown before it opened";

    const std::size_t recorded = prompter.messages.size();
    form->close();
    form.reset();
    prompter.closeBox();  // the operator's OK after the window is gone
    EXPECT_EQ(prompter.messages.size(), recorded) << "the waiting box was not opened";
    EXPECT_TRUE(prompter.openBoxes.empty());
}

TEST(ReceivedBoxesWindow, TheRealBoxIsWindowModalDoesNotWaitAndGoesOnceClosed) {
    QWidget parent;
    parent.show();
    ui::MessageBoxPrompter prompter;
    int closed = 0;
    prompter.openMessage(&parent, QString::fromStdString(kConfigWrittenText), [&] { ++closed; });

    const QList<QMessageBox*> boxes = parent.findChildren<QMessageBox*>();
    ASSERT_EQ(boxes.size(), 1);
    QPointer<QMessageBox> box = boxes.front();
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(Str(box->text()), kConfigWrittenText);
    EXPECT_EQ(box->windowTitle(), "t55console");
    EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(closed, 0);

    box->button(QMessageBox::Ok)->click();
    EXPECT_EQ(closed, 1);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(box.isNull()) << "deleted once closed";
}

TEST(ReceivedBoxesWindow, AWindowDestroyedWithRealBoxesUpAndWaitingTakesThemAlong) {
    RecordingEndpoint::Log log;
    ui::MessageBoxPrompter prompter;
    RecordingEndpoint* endpoint = nullptr;
    auto form = t55::testing::ShownRecordedWindow(log, prompter, &endpoint);

    endpoint->Receive(kReadNeedsPassword);
    endpoint->Receive(kConfigWritten);
    const QList<QMessageBox*> boxes = form->findChildren<QMessageBox*>();
    ASSERT_EQ(boxes.size(), 1);
    QPointer<QMessageBox> box = boxes.front();
    EXPECT_EQ(Str(box->text()), kReadNeedsPasswordText);
    EXPECT_EQ(form->session().waitingBoxes(), 1u);

    form.reset();
    QApplication::processEvents();
    EXPECT_TRUE(box.isNull());
    for (QWidget* widget : QApplication::allWidgets()) {
        EXPECT_EQ(qobject_cast<QMessageBox*>(widget), nullptr)
            << "the waiting box opened after its window was gone";
    }
}

}  // namespace
}  // namespace t55::session
