// Demo mode: the main window, wired as `t55console --demo` wires it, against the virtual readers
// of the in-process segment; and the segment endpoint's own rules (what reaches whom, bounds).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "GuiDoubles.h"
#include "app/DemoServices.h"
#include "core/HexText.h"
#include "core/ReaderTable.h"
#include "demo/DemoSite.h"
#include "demo/VirtualSegment.h"
#include "sim/ReaderCard.h"
#include "sim/ReaderReports.h"
#include "ui/MainWindow.h"

namespace t55::demo {
namespace {

using t55::testing::RecordingPrompter;
using t55::testing::Str;
using Bytes = std::vector<std::uint8_t>;

// Generous: the conditions come true within a few hundred milliseconds; this only bounds a
// failing run.
constexpr int kPatienceMs = 10'000;

settings::KeySettings SiteKeys() {
    return settings::KeySettings{{0x13, 0x57, 0x9B, 0xDF}, "135790", "2468ACE0"};
}

// The card number as Edit1 shows it: eight hexadecimal digits, high byte first.
QString CardText(std::uint32_t card) {
    return QStringLiteral("%1").arg(card, 8, 16, QLatin1Char('0')).toUpper();
}

// A reader's address as the list shows it: three digits an octet.
std::string ListedAddress(const core::Ipv4Address& address) {
    std::string text;
    for (const std::uint8_t octet : address) {
        char part[5];
        std::snprintf(part, sizeof part, "%03u", static_cast<unsigned>(octet));
        text += text.empty() ? "" : ".";
        text += part;
    }
    return text;
}

// Quiet by default: a test that wants the readers' own activity asks for it.
DemoOptions Quiet() {
    DemoOptions options;
    options.perSecond = 0;
    return options;
}

class DemoModeTest : public ::testing::Test {
protected:
    void Start(DemoOptions options = Quiet()) {
        app::DemoWiring wiring = app::DemoServices(prompter, SiteKeys(), options);
        segment = wiring.endpoint;
        form = std::make_unique<ui::MainWindow>(std::move(wiring.services));
        app::markAsDemo(*form);
        form->show();
        QApplication::processEvents();
    }

    const ui::MainWindowControls& c() const { return form->controls(); }
    const sim::VirtualSite& site() const { return segment->site(); }
    int Rows() const { return c().readerView->model()->rowCount(); }

    // The addressing line aimed at one reader of the site.
    void Address(std::size_t reader) {
        const sim::VirtualReader& r = site().Reader(reader);
        QLineEdit* const octets[] = {c().destinationOctets[0], c().destinationOctets[1],
                                     c().destinationOctets[2], c().destinationOctets[3]};
        for (std::size_t i = 0; i < 4; ++i) {
            octets[i]->setText(QString::number(r.address[i]));
        }
        c().broadcastBox->setChecked(false);
        c().machineNumberEdit->setText(QString::number(r.machineNo));
    }

    void SwipeAt(std::size_t reader, std::uint32_t card) {
        segment->act(
            [=](sim::VirtualSite& s, sim::SiteTime now) { return s.SwipeCard(reader, card, now); });
    }

    void ExpectNoBoxes() {
        EXPECT_TRUE(prompter.messages.empty())
            << (prompter.messages.empty() ? "" : Str(prompter.messages.front()));
        EXPECT_TRUE(prompter.errors.empty())
            << (prompter.errors.empty() ? "" : Str(prompter.errors.front()));
    }

    RecordingPrompter prompter;
    VirtualSegmentEndpoint* segment = nullptr;
    std::unique_ptr<ui::MainWindow> form;
};

TEST_F(DemoModeTest, StartsOnTheVirtualAdapterAndTheReadersListThemselvesUnasked) {
    Start();
    ASSERT_FALSE(form->startupFailed());
    ASSERT_EQ(c().adapterCombo->count(), 1);
    EXPECT_EQ(Str(c().adapterCombo->currentText()), "10.55.0.1");
    EXPECT_EQ(form->windowTitle(),
              QStringLiteral("TCP/IP接口T5557卡读写器例子代码2017.11版") + app::kDemoCaptionSuffix);
    EXPECT_TRUE(segment->isOpen());
    EXPECT_EQ(segment->BoundPort(), 39169);

    // The power-up reports, nothing pressed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Rows() == 12; }, kPatienceMs)) << Rows();
    std::vector<std::string> listed;
    std::vector<std::string> addresses;
    for (std::size_t i = 0; i < site().Size(); ++i) {
        listed.push_back(form->readers().Row(i)[core::column::kReaderIp]);
        addresses.push_back(ListedAddress(site().Reader(i).address));
    }
    EXPECT_EQ(listed, addresses);
    EXPECT_EQ(listed.front(), "010.055.000.007");

    // Emptied, the list fills again from a search.
    c().clearListButton->click();
    ASSERT_EQ(Rows(), 0);
    c().searchButton->click();
    EXPECT_EQ(Rows(), 0) << "the readers answer from the event loop, not inside the send";
    ASSERT_TRUE(QTest::qWaitFor([&] { return Rows() == 12; }, kPatienceMs)) << Rows();
    // The cross-gateway request is answered by those models only: every third reader is old.
    c().clearListButton->click();
    c().gatewaySearchButton->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Rows() == 8; }, kPatienceMs)) << Rows();
    ExpectNoBoxes();

    form->resize(form->sizeHint().expandedTo(form->size()));
    c().searchButton->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Rows() == 12; }, kPatienceMs));
    QApplication::processEvents();
    const QString path = QApplication::applicationDirPath() + "/t55console-demo-window.png";
    EXPECT_TRUE(form->grab().toImage().save(path)) << Str(path);
    std::printf("demo window drawn to %s\n", path.toLocal8Bit().constData());
}

TEST_F(DemoModeTest, AutomaticSwipesShowAndTheReadersCountTheirAcknowledgements) {
    DemoOptions busy;
    busy.perSecond = 4;
    Start(busy);
    // Some reader holds the very card the window shows, and has had a report acknowledged.
    const auto shownAndAcknowledged = [&] {
        for (std::size_t i = 0; i < site().Size(); ++i) {
            const auto card = site().SwipedCard(i);
            if (card && c().card.cardNumberEdit->text() == CardText(*card) &&
                c().card.reportMemo->toPlainText().contains(
                    QString::number(*card).rightJustified(10, '0')) &&
                site().Counts(i).acknowledged > 0) {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(QTest::qWaitFor(shownAndAcknowledged, kPatienceMs))
        << Str(c().card.reportMemo->toPlainText()) << " / " << Str(c().card.cardNumberEdit->text());
    for (std::size_t i = 0; i < site().Size(); ++i) {
        EXPECT_LE(site().Counts(i).acknowledged, site().Counts(i).sent) << i;
    }
    ExpectNoBoxes();
}

TEST_F(DemoModeTest, DisplayTextAndBuzzerFromTheWindowReachTheAddressedReaderOnly) {
    Start();
    Address(1);                              // machine 2, a four-line display
    c().displaySoundBox->setChecked(false);  // the text without a sound of its own
    c().displayTextEdit->setText(QStringLiteral("欢迎光临"));
    c().twoLineTextButton->click();
    c().buzzerButton->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return site().State(1).soundsPlayed == 1; }, kPatienceMs));
    EXPECT_EQ(site().State(1).display.text.rfind("欢迎光临", 0), 0u)
        << site().State(1).display.text;
    EXPECT_EQ(site().State(1).display.layout, sim::DisplayLayout::TwoLine);
    for (const std::size_t other : {std::size_t{0}, std::size_t{2}}) {
        EXPECT_TRUE(site().State(other).display.text.empty()) << other;
        EXPECT_EQ(site().State(other).soundsPlayed, 0u) << other;
    }
    ExpectNoBoxes();
}

TEST_F(DemoModeTest, ClockSetAndReadBackFillsTheSixClockEdits) {
    Start();
    Address(0);
    QLineEdit* const clock[] = {c().clockEdits[0], c().clockEdits[1], c().clockEdits[2],
                                c().clockEdits[3], c().clockEdits[4], c().clockEdits[5]};
    const char* const set[] = {"21", "05", "17", "09", "30", "00"};
    for (std::size_t i = 0; i < 6; ++i) {
        clock[i]->setText(set[i]);
    }
    c().setClockButton->click();  // guarded: the site holds the console's write guard
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return site().State(0).clockOffset != std::chrono::seconds{0}; }, kPatienceMs));
    for (QLineEdit* edit : clock) {
        edit->clear();
    }
    c().readClockButton->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !c().clockEdits[5]->text().isEmpty(); }, kPatienceMs));
    // The report's plain numbers; the seconds have moved on since the setting, the minute does
    // not within this test.
    const char* const read[] = {"21", "5", "17", "9", "30"};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(Str(clock[i]->text()), read[i]) << i;
    }
    // The console acknowledges the clock report (at port 39169), and the reader counts it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return site().Counts(0).acknowledged == 1; }, kPatienceMs))
        << site().Counts(0).acknowledged;
    ExpectNoBoxes();
}

TEST_F(DemoModeTest, CardBlocksWrittenFromThePanelAreReadBack) {
    Start();
    Address(0);
    const std::string number = core::BytesToHex(site().State(0).card->page1[0]);
    for (QCheckBox* box :
         {c().card.page0Blocks[0], c().card.page0Blocks[1], c().card.page0Blocks[2],
          c().card.page0Blocks[3], c().card.page0Blocks[4], c().card.page0Blocks[5],
          c().card.page0Blocks[6], c().card.page0Blocks[7], c().card.page1Blocks[0],
          c().card.page1Blocks[1], c().card.page1Blocks[2], c().card.page1Blocks[3]}) {
        box->setChecked(false);
    }
    c().card.page0Blocks[1]->setChecked(true);
    c().card.dataMemo->setPlainText("0A1B2C3D");
    c().card.writeButton->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !prompter.messages.empty(); }, kPatienceMs));
    EXPECT_EQ(site().State(0).card->page0[1], (sim::Block{0x0A, 0x1B, 0x2C, 0x3D}));
    EXPECT_TRUE(prompter.errors.empty());
    prompter.messages.clear();

    c().card.page1Blocks[0]->setChecked(true);  // and page 1 block 1
    c().card.readButton->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return c().card.reportMemo->toPlainText().contains("卡数据"); }, kPatienceMs));
    EXPECT_TRUE(c().card.reportMemo->toPlainText().contains(
        QString::fromStdString("卡数据[0A1B2C3D" + number + "]").toUpper()))
        << Str(c().card.reportMemo->toPlainText()) << " / " << number;
    ExpectNoBoxes();
}

TEST_F(DemoModeTest, DatagramsAreHandledWhileADecodersBoxIsOpen) {
    Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Rows() == 12; }, kPatienceMs));
    Address(0);
    c().card.cardNumberEdit->setText(QStringLiteral("000000000000"));
    prompter.keepBoxesOpen = true;
    c().card.page0Blocks[1]->setChecked(true);
    c().card.dataMemo->setPlainText("11223344");
    c().card.writeButton->click();  // its result raises the box
    ASSERT_TRUE(QTest::qWaitFor([&] { return !prompter.openBoxes.empty(); }, kPatienceMs));

    // A swipe arrives while the operator has not answered the box yet.
    SwipeAt(0, 0x0B5F2E9C);
    ASSERT_TRUE(QTest::qWaitFor([&] { return site().Counts(0).acknowledged == 1; }, kPatienceMs));
    EXPECT_EQ(Str(c().card.cardNumberEdit->text()), "0B5F2E9C");
    EXPECT_EQ(segment->pendingForConsole(), 0u);
    ASSERT_EQ(prompter.openBoxes.size(), 1u) << "the box is still up";
    EXPECT_EQ(prompter.messages.size(), 1u);
    prompter.closeBox();
}

TEST_F(DemoModeTest, AfterAPortChangeTheReadersAreNotHeardUntilAnAdapterIsPicked) {
    Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Rows() == 12; }, kPatienceMs));
    c().hostPortEdit->setText("40000");
    c().changePortButton->click();
    ASSERT_EQ(prompter.messages, std::vector<QString>{ui::kPortChangedMessage});
    prompter.messages.clear();
    EXPECT_EQ(segment->BoundPort(), 40000);

    // The readers report to 10.55.0.1:39169, where nobody listens now.
    const std::uint64_t sentBefore = site().Counts(0).sent;
    SwipeAt(0, 0x0000BEEF);
    EXPECT_EQ(site().Counts(0).sent, sentBefore + 1);
    EXPECT_EQ(segment->pendingForConsole(), 0u);
    // Commands go to port 40000, where no reader listens.
    c().clearListButton->click();
    c().searchButton->click();
    QTest::qWait(100);
    EXPECT_EQ(Rows(), 0);
    EXPECT_NE(Str(c().card.cardNumberEdit->text()), "0000BEEF");

    // Picking the adapter moves the endpoint back to 39169, where the reports arrive.
    form->bindToChosenAdapter();
    EXPECT_EQ(segment->BoundPort(), 39169);
    SwipeAt(0, 0x0000CAFE);
    ASSERT_TRUE(QTest::qWaitFor([&] { return c().card.cardNumberEdit->text() == "0000CAFE"; },
                                kPatienceMs));
    // Commands, the acknowledgement among them, still go to port 40000: no reader hears it.
    QTest::qWait(100);
    EXPECT_EQ(site().Counts(0).acknowledged, 0u);

    // Changing the port back to 39169 makes the next swipe's acknowledgement reach the reader.
    c().hostPortEdit->setText("39169");
    c().changePortButton->click();
    prompter.messages.clear();
    SwipeAt(0, 0x0000F00D);
    ASSERT_TRUE(QTest::qWaitFor([&] { return c().card.cardNumberEdit->text() == "0000F00D"; },
                                kPatienceMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return site().Counts(0).acknowledged == 1; }, kPatienceMs))
        << "acknowledged: " << site().Counts(0).acknowledged;
    ExpectNoBoxes();
}

// The endpoint without a window: what reaches the readers and what the console hears.
class SegmentTest : public ::testing::Test {
protected:
    SegmentTest() : segment(makeDemoSite(Quiet())) {
        segment.SetReceiveCallback(
            [this](std::span<const std::uint8_t> datagram, const net::Sender& from) {
                heard.emplace_back(datagram.begin(), datagram.end());
                senders.push_back(from);
            });
    }

    // Opens at 39169 and takes the readers' power-up reports, so that nothing else comes
    // unasked.
    void OpenAndPowerUp() {
        std::string message;
        ASSERT_EQ(segment.OpenEndpoint(39169, &message), net::OpenResult::Opened);
        ASSERT_TRUE(QTest::qWaitFor([&] { return heard.size() == 12; }, kPatienceMs));
        heard.clear();
    }

    // Lets the event loop hand over whatever is due now.
    void Settle() {
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
        }
    }

    VirtualSegmentEndpoint segment;
    std::vector<Bytes> heard;
    std::vector<net::Sender> senders;
};

TEST_F(SegmentTest, SearchesReachTheReadersOnlyAtTheirPortAndOnTheSegment) {
    OpenAndPowerUp();
    const Bytes search{0xA5};
    struct Case {
        const char* address;
        std::uint16_t port;
        std::size_t answers;
    };
    const Case cases[] = {
        {"255.255.255.255", 39169, 12}, {"10.55.255.255", 39169, 12}, {"255.255.255.255", 39170, 0},
        {"192.168.1.218", 39169, 0},    {"127.0.0.1", 39169, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.address) + ":" + std::to_string(test.port));
        heard.clear();
        segment.SendDatagram(test.address, test.port, search);
        EXPECT_TRUE(heard.empty()) << "never inside the send";
        Settle();
        EXPECT_EQ(heard.size(), test.answers);
    }

    // Each answer comes from its reader's address, at the readers' port.
    ASSERT_GE(senders.size(), 12u);
    for (std::size_t i = 0; i < 12; ++i) {
        EXPECT_EQ(senders[senders.size() - 12 + i],
                  (net::Sender{segment.site().Reader(i).address, kSitePort}))
            << i;
    }

    // Answers go back to the port the question came from, whatever the console's port.
    ASSERT_EQ(segment.OpenEndpoint(40000, nullptr), net::OpenResult::Opened);
    heard.clear();
    segment.SendDatagram("255.255.255.255", 39169, search);
    Settle();
    EXPECT_EQ(heard.size(), 12u);
}

TEST_F(SegmentTest, SendFailuresAreThoseOfARealSocket) {
    OpenAndPowerUp();
    const Bytes search{0xA5};
    EXPECT_THROW(segment.SendDatagram("10.55.0", 39169, search), net::SendError);
    EXPECT_THROW(segment.SendDatagram("10.55.0.7", 39169, Bytes(kMaxPayload + 1)), net::SendError);

    // An address of no adapter here: closed, and the next send fails to reopen it.
    segment.BindToAdapter("192.168.1.5");
    EXPECT_FALSE(segment.isOpen());
    EXPECT_THROW(segment.SendDatagram("255.255.255.255", 39169, search), net::SendError);
    for (const char* address : {"10.55.0.1", "0.0.0.0"}) {
        segment.BindToAdapter(address);
        EXPECT_TRUE(segment.isOpen()) << address;
        EXPECT_EQ(segment.BoundPort(), 39169) << address;
    }
    segment.SendDatagram("255.255.255.255", 39169, search);
    Settle();
    EXPECT_EQ(heard.size(), 12u);
}

TEST_F(SegmentTest, ReportsAreHeardAtTheConsolesAddressesAndPortOnly) {
    OpenAndPowerUp();
    struct Case {
        std::uint32_t address;
        std::uint16_t port;
        bool heard;
    };
    const Case cases[] = {
        {kConsoleAddress, 39169, true},      {sim::kSiteBroadcast, 39169, true},
        {kSegmentBroadcast, 39169, true},    {kConsoleAddress, 39170, false},
        {kConsoleAddress + 1, 39169, false}, {0x7F000001U, 39169, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::to_string(test.address) + ":" + std::to_string(test.port));
        heard.clear();
        segment.act([&](sim::VirtualSite&, sim::SiteTime) {
            sim::SiteStep step;
            step.datagrams.push_back({0, sim::Route::Report, {test.address, test.port}, {0xD1}});
            return step;
        });
        Settle();
        EXPECT_EQ(heard.size(), test.heard ? 1u : 0u);
    }
}

TEST_F(SegmentTest, AFloodKeepsTheNewestDatagramsUpToTheBound) {
    OpenAndPowerUp();
    const std::size_t flood = kMaxQueued + 100;
    segment.act([&](sim::VirtualSite&, sim::SiteTime) {
        sim::SiteStep step;
        for (std::size_t i = 0; i < flood; ++i) {
            step.datagrams.push_back(
                {0,
                 sim::Route::Report,
                 {kConsoleAddress, 39169},
                 {0xD1, static_cast<std::uint8_t>(i & 0xFF), static_cast<std::uint8_t>(i >> 8)}});
        }
        return step;
    });
    EXPECT_EQ(segment.pendingForConsole(), kMaxQueued);
    EXPECT_EQ(segment.droppedForConsole(), 100u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return segment.pendingForConsole() == 0; }, kPatienceMs));
    ASSERT_EQ(heard.size(), kMaxQueued);
    EXPECT_EQ(heard.front(), (Bytes{0xD1, 100, 0}));
    EXPECT_EQ(heard.back(), (Bytes{0xD1, static_cast<std::uint8_t>((flood - 1) & 0xFF),
                                   static_cast<std::uint8_t>((flood - 1) >> 8)}));

    // A closed endpoint hears nothing, and what waited is gone with it.
    segment.act([&](sim::VirtualSite&, sim::SiteTime) {
        sim::SiteStep step;
        step.datagrams.push_back({0, sim::Route::Report, {kConsoleAddress, 39169}, {0xD1}});
        return step;
    });
    heard.clear();
    segment.BindToAdapter("192.168.1.5");
    Settle();
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(segment.pendingForConsole(), 0u);
}

}  // namespace
}  // namespace t55::demo
