// The main window's start-up, adapter choice, exit and receive path, over a recording endpoint.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <memory>
#include <stdexcept>

#include "GuiDoubles.h"
#include "sim/ReaderReports.h"
#include "ui/Logging.h"
#include "ui/MainWindow.h"

namespace t55::ui {
namespace {

using t55::testing::RecordingEndpoint;
using t55::testing::RecordingPrompter;

net::AdapterInfo Adapter(const std::string& address) {
    net::AdapterInfo info;
    info.IpAddress = address;
    return info;
}

class MainWindowTest : public ::testing::Test {
protected:
    RecordingEndpoint::Log log;
    RecordingPrompter prompter;
    RecordingEndpoint* endpoint = nullptr;
    std::vector<net::AdapterInfo> adapters{Adapter("192.168.1.5"), Adapter("10.0.0.7"),
                                           Adapter("0.0.0.0")};
    bool adapterQueryFails = false;

    // The adapter list is already queried while the window is constructed, so a test sets
    // `adapters` and `adapterQueryFails` before calling this. The open result takes effect later,
    // when the test shows the window.
    std::unique_ptr<MainWindow> Make(net::OpenResult open = net::OpenResult::Opened,
                                     std::string openMessage = {}) {
        auto owned = std::make_unique<RecordingEndpoint>(log);
        // The plain pointer is taken before ownership moves into the services; afterwards `owned`
        // is null.
        endpoint = owned.get();
        endpoint->openResult = open;
        endpoint->openMessage = std::move(openMessage);
        MainWindowServices services;
        services.endpoint = std::move(owned);
        services.prompter = &prompter;
        // Captures the fixture rather than a copy of the list, so the query sees whatever the test
        // last set. The failure flag is looked at first and wins over the list contents.
        services.adapterList = [this] {
            if (adapterQueryFails) {
                throw std::runtime_error("adapter query failed");
            }
            return adapters;
        };
        return std::make_unique<MainWindow>(std::move(services));
    }
};

TEST_F(MainWindowTest, StartsWithAdaptersListedAndTheEndpointOpenOnAllInterfaces) {
    auto form = Make();
    const MainWindowControls& c = form->controls();
    ASSERT_EQ(c.adapterCombo->count(), 3);
    EXPECT_EQ(c.adapterCombo->itemText(0), "192.168.1.5");
    EXPECT_EQ(c.adapterCombo->currentIndex(), 2);
    EXPECT_TRUE(log.opens.empty()) << "the endpoint opens when the window is shown";

    form->show();
    // The port is opened inside show() itself: no event processing is needed before the log holds
    // it.
    EXPECT_EQ(log.opens, std::vector<std::uint16_t>{39169});
    EXPECT_TRUE(log.adapterBinds.empty()) << "the selection made at start does not rebind";
    EXPECT_EQ(form->udpPort(), 39169);
    EXPECT_EQ(c.readerView->model()->rowCount(), 0);
    EXPECT_TRUE(form->readers().Empty());
    EXPECT_EQ(c.card.dataMemo->toPlainText(), blockDataStartText());
    EXPECT_EQ(c.card.dataMemo->toPlainText().size(), 96);
    EXPECT_EQ(c.machineNumberEdit->text(), "00000");
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_TRUE(prompter.errors.empty());
    EXPECT_FALSE(form->startupFailed());
}

TEST_F(MainWindowTest, AdapterFailuresEndTheProgramWithTheAdapterMessage) {
    // The first pass makes the query throw, the second lets it succeed with an empty list. Both
    // must give the same single message, which is why the messages are cleared on each pass. The
    // window is never shown: the failure is known once construction ends.
    for (const bool noAdapters : {false, true}) {
        SCOPED_TRACE(noAdapters ? "no adapter at all" : "the query fails");
        prompter.messages.clear();
        adapterQueryFails = !noAdapters;
        adapters.clear();
        auto form = Make();
        EXPECT_TRUE(form->startupFailed());
        EXPECT_EQ(prompter.messages, std::vector<QString>{kAdapterFailureMessage});
    }
}

TEST_F(MainWindowTest, PortTakenAtStartShowsThePortMessageAndCloses) {
    auto form = Make(net::OpenResult::AddressInUse);
    form->show();
    EXPECT_EQ(prompter.messages, std::vector<QString>{kPortTakenMessage});
    EXPECT_TRUE(form->startupFailed());
    // The message and the failed flag are there as soon as show() returns, but the window is
    // checked for having closed only after the event loop has run.
    QApplication::processEvents();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(form->controls().card.dataMemo->toPlainText().isEmpty());
}

TEST_F(MainWindowTest, OtherOpenFailuresGoToTheErrorDisplayAndTheWindowStays) {
    // Unlike a taken port, this result carries its own text, which must reach the error display
    // unchanged and doesn't count as a failed start.
    auto form = Make(net::OpenResult::Failed, "cannot bind 0.0.0.0:39169: Permission denied");
    form->show();
    QApplication::processEvents();
    EXPECT_EQ(prompter.errors,
              std::vector<QString>{"cannot bind 0.0.0.0:39169: Permission denied"});
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_FALSE(form->startupFailed());
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->controls().card.dataMemo->toPlainText().isEmpty())
        << "no start text after failure";
}

TEST_F(MainWindowTest, OnlyTheOperatorsPickOfAnAdapterRebindsTheEndpoint) {
    auto form = Make();
    form->show();
    QComboBox* combo = form->controls().adapterCombo;
    combo->setCurrentIndex(0);  // the program selecting: no rebind
    EXPECT_TRUE(log.adapterBinds.empty());
    // What the combo box does when the operator picks an entry.
    combo->setCurrentIndex(1);
    // Qt emits activated only for a user's choice, not for setCurrentIndex, so the test emits it
    // by hand. The single bind logged afterwards shows that the index change on its own added
    // none.
    emit combo->activated(1);
    EXPECT_EQ(log.adapterBinds, std::vector<std::string>{"10.0.0.7"});
}

TEST_F(MainWindowTest, ExitButtonClosesTheWindowAtOnce) {
    auto form = Make();
    form->show();
    QTest::mouseClick(form->controls().exitButton, Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(prompter.messages.empty());
}

TEST_F(MainWindowTest, SwipeReportIsShownAndAcknowledgedToTheCarriedAddress) {
    auto form = Make();
    form->show();
    sim::ReaderHeader header{{192, 168, 1, 218}, 5, 42};
    endpoint->Receive(sim::EncodeCardSwipe(0xD1, header, 0x0B5F2E9C));
    QApplication::processEvents();  // the report line is written once the event loop runs
    const MainWindowControls& c = form->controls();
    // The same card number appears in two forms: 0x0B5F2E9C is 190787228, padded here to ten
    // decimal digits, while the card number field shows eight hex digits.
    EXPECT_EQ(c.card.reportMemo->toPlainText(),
              QStringLiteral("接收：读卡器IP地址[192.168.1.218],机号[5],数据包序号[42],物理卡号["
                             "0190787228]"));
    EXPECT_EQ(c.card.cardNumberEdit->text(), "0B5F2E9C");
    ASSERT_EQ(log.sent.size(), 1u);
    EXPECT_EQ(log.sent[0].address, "192.168.1.218");
    EXPECT_EQ(log.sent[0].port, 39169);
    EXPECT_EQ(log.sent[0].bytes,
              (std::vector<std::uint8_t>{0x69, 0xC0, 0xA8, 0x01, 0xDA, 0x05, 0x00, 0x2A, 0x00}));
}

TEST_F(MainWindowTest, ABurstOfReportsLeavesTheLastLineAndAcknowledgesEachInOrder) {
    auto form = Make();
    form->show();
    // The event loop doesn't run between the reports, so all three are handled before any report
    // line is written. The sequence doubles as the card number, so the last report can be
    // recognised in both places.
    for (std::uint16_t sequence = 1; sequence <= 3; ++sequence) {
        endpoint->Receive(sim::EncodeCardSwipe(0xD1, {{10, 0, 0, 7}, 1, sequence}, sequence));
    }
    QApplication::processEvents();
    EXPECT_TRUE(form->controls().card.reportMemo->toPlainText().contains("数据包序号[3]"));
    ASSERT_EQ(log.sent.size(), 3u);
    // Byte 7 is the low byte of the sequence, after one leading byte, four of address and two of
    // machine number.
    EXPECT_EQ(log.sent[2].bytes[7], 3);
    EXPECT_EQ(form->controls().card.cardNumberEdit->text(), "00000003");
}

TEST_F(MainWindowTest, ARefusedReplyKeepsWhatWasShownAndRaisesNoBox) {
    auto form = Make();
    form->show();
    endpoint->refuseSends = true;
    endpoint->Receive(sim::EncodeCardSwipe(0xD1, {{10, 0, 0, 7}, 1, 1}, 0xFFFFFFFF));
    // The card number is set while the datagram is being handled, so it can be read without
    // running the event loop, and a refused reply doesn't undo it.
    EXPECT_EQ(form->controls().card.cardNumberEdit->text(), "FFFFFFFF");
    EXPECT_TRUE(prompter.errors.empty());
    EXPECT_TRUE(prompter.messages.empty());
    // The next datagram is handled normally.
    endpoint->refuseSends = false;
    endpoint->Receive(sim::EncodeCardSwipe(0xD1, {{10, 0, 0, 7}, 1, 2}, 0x00003039));
    EXPECT_EQ(form->controls().card.cardNumberEdit->text(), "00003039");
    // Only the second reply counts: a refused send leaves no entry in the log.
    EXPECT_EQ(log.sent.size(), 1u);
}

TEST_F(MainWindowTest, EmptyAndUnknownDatagramsChangeNothing) {
    auto form = Make();
    form->show();
    endpoint->Receive({});
    endpoint->Receive({0x00, 0x01, 0x02});
    EXPECT_TRUE(form->controls().card.reportMemo->toPlainText().isEmpty());
    // The twelve zeros are the field's untouched content; a received card would have left eight
    // hex digits.
    EXPECT_EQ(form->controls().card.cardNumberEdit->text(), "000000000000");
    EXPECT_TRUE(log.sent.empty());
}

TEST_F(MainWindowTest, RendersTheRunningWindowToAPicture) {
    // Left beside the test program, so the window can be looked at without a display.
    auto form = Make();
    form->show();
    endpoint->Receive(sim::EncodeCardSwipe(0xD1, {{192, 168, 1, 218}, 5, 42}, 0x0B5F2E9C));
    QApplication::processEvents();
    const QImage image = form->grab().toImage();
    const QString path = QApplication::applicationDirPath() + "/t55console-main-window.png";
    ASSERT_TRUE(image.save(path)) << path.toStdString();
    // Reading the file back shows that it holds a decodable picture of the full size, not just
    // that save() reported success.
    EXPECT_EQ(QImage(path).size(), image.size());
}

TEST(GuardTest, AFailureInAHandlerReachesTheErrorDisplayWithItsText) {
    RecordingPrompter prompter;
    guarded(prompter, nullptr, [] { throw std::runtime_error("'x' is not a valid integer"); });
    // An int is no std::exception and carries no text, so below only a non-empty message is
    // required for it.
    guarded(prompter, nullptr, [] { throw 42; });
    bool ran = false;
    guarded(prompter, nullptr, [&ran] { ran = true; });
    EXPECT_TRUE(ran);
    // Still two after the third call: a handler that succeeds reports nothing.
    ASSERT_EQ(prompter.errors.size(), 2u);
    EXPECT_EQ(prompter.errors[0], "'x' is not a valid integer");
    EXPECT_FALSE(prompter.errors[1].isEmpty());
}

// Off by default; once turned on, a failure that reached the guard leaves its line.
TEST(GuardTest, AFailureInAHandlerLeavesALineInTheWindowLog) {
    // The default has to be checked before the filter rule below switches the warnings on.
    EXPECT_STREQ(lcUi().categoryName(), "t55.ui");
    EXPECT_FALSE(lcUi().isWarningEnabled());

    // Static because a Qt message handler is a plain function pointer: the lambda can't capture,
    // yet can still reach a static. Clearing it keeps lines from an earlier run in the same
    // process out of the count.
    static QStringList lines;
    lines.clear();
    QLoggingCategory::setFilterRules(QStringLiteral("t55.ui.warning=true"));
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext& context, const QString& text) {
            lines << QString::fromLatin1(context.category) + ": " + text;
        });
    RecordingPrompter prompter;
    guarded(prompter, nullptr, [] { throw std::runtime_error("'x' is not a valid integer"); });
    // The handler and the filter rules apply to the whole process. Both are put back before the
    // checks, since a failing ASSERT leaves the test at once and later tests would inherit them.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());

    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith("t55.ui: ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains("'x' is not a valid integer")) << lines[0].toStdString();
    // Logging comes in addition to the error display, not in place of it.
    EXPECT_EQ(prompter.errors.size(), 1u);
}

}  // namespace
}  // namespace t55::ui
