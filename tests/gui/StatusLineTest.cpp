// The status line: the session's counts as reports arrive and are answered, what it says of the
// endpoint and the adapter, the demo marker, and the way to the traffic log.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "GuiDoubles.h"
#include "app/DemoServices.h"
#include "sim/ReaderReports.h"
#include "ui/MainWindow.h"
#include "ui/StatusLine.h"
#include "ui/TrafficLogWindow.h"

namespace t55::ui {
namespace {

using t55::testing::RecordingEndpoint;
using t55::testing::RecordingPrompter;
using t55::testing::ShownRecordedWindow;
using t55::testing::Str;

// The reader and the card stay the same and only the sequence number varies, so each call stands
// for a further swipe at one reader.
std::vector<std::uint8_t> Swipe(std::uint16_t sequence) {
    return sim::EncodeCardSwipe(0xD1, {{10, 0, 0, 7}, 1, sequence}, 0x0B5F2E9C);
}

// Six datagrams go in: three are acknowledged, one has its reply dropped, one is abandoned because
// its reply is refused, and one has no answer. The figures expected below are the sums of these.
TEST(StatusLineCounts, ReportsAcknowledgementsAndAbandonedDatagramsAreCountedAsTheyHappen) {
    RecordingEndpoint::Log log;
    RecordingPrompter prompter;
    RecordingEndpoint* endpoint = nullptr;
    const auto form = ShownRecordedWindow(log, prompter, &endpoint);

    for (std::uint16_t sequence = 1; sequence <= 3; ++sequence) {
        endpoint->Receive(Swipe(sequence));
    }
    // A reply dropped on purpose is no acknowledgement sent.
    endpoint->dropReplies = net::ReplyOutcome::DroppedFullQueue;
    endpoint->Receive(Swipe(4));
    // The setting holds for every reply until it is reset, so it is taken back before the next
    // condition is tried.
    endpoint->dropReplies.reset();
    // A reply the system refuses ends its datagram's handling.
    endpoint->refuseSends = true;
    endpoint->Receive(Swipe(5));
    endpoint->refuseSends = false;
    endpoint->Receive({0x00});  // a code no decoder knows: received, nothing to answer

    const StatusFigures figures = form->statusFigures();
    EXPECT_EQ(figures.datagramsReceived, 6u);
    // Only sequences 1 to 3 count here. The reply to 4 was dropped and the one to 5 refused,
    // though both datagrams were received.
    EXPECT_EQ(figures.acksSent, 3u);
    EXPECT_EQ(figures.otherRepliesSent, 0u);
    EXPECT_EQ(figures.datagramsAbandoned, 1u);
    EXPECT_EQ(figures.endpoint.port, 39169);

    // The line shows them within a few refreshes, without being asked.
    QLabel* line = form->statusLine().figuresLabel();
    // qWaitFor runs the event loop, which lets the window refresh the line itself, for at most two
    // seconds. The assertion is fatal because the checks after it read the same refreshed text.
    ASSERT_TRUE(QTest::qWaitFor([&] { return line->text().contains("收到 6"); }, 2000))
        << Str(line->text());
    EXPECT_TRUE(line->text().contains("应答 3")) << Str(line->text());
    EXPECT_TRUE(line->text().contains("丢弃 1")) << Str(line->text());
    EXPECT_TRUE(line->text().startsWith("本机 0.0.0.0:39169")) << Str(line->text());
    EXPECT_FALSE(form->statusLine().demo());
}

TEST(StatusLineCounts, TheTextNamesEveryFigureAndTheAdapterStateIsSaidPlainly) {
    StatusFigures f;
    f.endpoint.open = true;
    f.endpoint.address = "192.168.1.100";
    f.endpoint.port = 39169;
    f.endpoint.receiveBufferBytes = 4 * 1024 * 1024;
    f.endpoint.droppedDatagrams = 2;
    f.datagramsReceived = 1234;
    f.datagramsAbandoned = 3;
    f.acksSent = 1200;
    f.otherRepliesSent = 7;
    f.repliesNotSent = 11;
    f.sendsFailed = 4;
    f.boxesWaiting = 5;
    f.boxesNotShown = 6;
    EXPECT_EQ(Str(statusText(f)),
              "本机 192.168.1.100:39169  收到 1234  应答 1200  回复 7  回复未发 11  发送失败 4  "
              "丢弃 5  提示框 5/6  接收缓冲 4 MiB");
    // What the system dropped before it was read counts among the drops, and is told apart.
    f.endpoint.kernelDroppedDatagrams = 7;
    EXPECT_TRUE(statusText(f).contains("  丢弃 12（系统 7）  提示框")) << Str(statusText(f));
    EXPECT_TRUE(statusToolTip().contains("系统在读取前丢弃")) << Str(statusToolTip());
    f.endpoint.kernelDroppedDatagrams = 0;
    f.endpoint.open = false;
    f.endpoint.receiveBufferBytes = 212992;
    EXPECT_TRUE(Str(statusText(f)).starts_with("端口未打开  "));
    EXPECT_TRUE(Str(statusText(f)).ends_with("接收缓冲 208 KiB"));

    EXPECT_EQ(Str(adapterStateText(std::nullopt)), "");
    EXPECT_EQ(Str(adapterStateText(net::AdapterState::Untied)), "");
    EXPECT_EQ(Str(adapterStateText(net::AdapterState::Present)), "网卡正常");
    EXPECT_EQ(Str(adapterStateText(net::AdapterState::Gone)), "网卡已断开，收发中断");

    StatusLine line;
    f.endpoint.adapter = net::AdapterState::Gone;
    line.showFigures(f);
    EXPECT_FALSE(line.adapterLabel()->isHidden());
    EXPECT_EQ(Str(line.adapterLabel()->palette().color(QPalette::WindowText).name()), "#ff0000");
    f.endpoint.adapter = net::AdapterState::Untied;
    line.showFigures(f);
    EXPECT_TRUE(line.adapterLabel()->isHidden());
}

TEST(StatusLineCounts, DemoModeIsMarkedInsideTheWindowAndTheLogButtonAsksForTheLog) {
    RecordingPrompter prompter;
    // The wiring is declared before the window and so outlives it; only its services member is
    // moved out.
    app::DemoWiring wiring = app::DemoServices(prompter, settings::DefaultKeySettings());
    MainWindow form(std::move(wiring.services));
    app::markAsDemo(form);
    form.show();
    QApplication::processEvents();

    const StatusLine& line = form.statusLine();
    EXPECT_TRUE(line.demo());
    EXPECT_TRUE(line.demoLabel()->isVisible());
    EXPECT_EQ(Str(line.demoLabel()->text()), "演示模式");
    EXPECT_TRUE(form.geometry().contains(line.demoLabel()->mapTo(&form, QPoint(0, 0))));
    // Refreshed by hand, so the text can be read at once without waiting for the timer.
    form.updateStatusLine();
    EXPECT_TRUE(line.figuresLabel()->text().contains(":39169")) << Str(line.figuresLabel()->text());

    // The spy has to be in place before the click, since it counts only signals emitted after it
    // is connected.
    QSignalSpy asked(&form, &MainWindow::trafficLogRequested);
    EXPECT_EQ(Str(line.trafficLogButton()->text()), "通信记录 (Ctrl+L)");
    QTest::mouseClick(line.trafficLogButton(), Qt::LeftButton);
    EXPECT_EQ(asked.count(), 1);
    // The same click that emits the signal also has to open the log window, which is looked up as
    // a child of the main window.
    const auto* const log = form.findChild<TrafficLogWindow*>();
    ASSERT_NE(log, nullptr) << "the button opens the traffic log";
    EXPECT_TRUE(log->isVisible());
    EXPECT_TRUE(prompter.messages.empty());
}

}  // namespace
}  // namespace t55::ui
