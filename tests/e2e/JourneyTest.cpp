// The operator's journeys end to end: finding readers, changing their settings, watching their
// reports, driving their peripherals and working on a card, each through the real window
// against a t55sim site across the veth pair, each checked on both sides: what the window shows
// and what the virtual readers say they got.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "E2eSupport.h"
#include "ui/ReaderTableModel.h"
#include "ui/CrossGatewayTargetHostDialog.h"
#include "ui/MainWindow.h"
#include "ui/CrossGatewaySettingsDialog.h"
#include "ui/BlockChoiceDialog.h"

namespace t55 {
namespace {

using namespace e2e;

// The addressing line: CheckBox1 off, Edit3 to Edit6 the reader's address, Edit2 its number.
void Address(const ui::MainWindowControls& c, const QString& address, const QString& machine) {
    // A part that is missing from the address comes out of value() as an empty string, so a short
    // address blanks the remaining edits instead of reading past the end of the list.
    const QStringList octets = address.split('.');
    QLineEdit* const edits[] = {c.destinationOctets[0], c.destinationOctets[1],
                                c.destinationOctets[2], c.destinationOctets[3]};
    for (int i = 0; i < 4; ++i) {
        edits[i]->setText(octets.value(i));
    }
    c.broadcastBox->setChecked(false);
    c.machineNumberEdit->setText(machine);
}

// The site's lines of one kind of unasked report ("report":KIND), in order.
std::vector<json> ReportLines(const SimPeer& site, const std::string& kind) {
    std::vector<json> lines;
    for (const json& d : site.Received()) {
        // A line without a "reader" field is passed over even if its "report" matches, and a
        // missing "report" reads as an empty string, which equals none of the kinds the tests ask
        // for.
        if (d.contains("reader") && d.value("report", "") == kind) {
            lines.push_back(d);
        }
    }
    return lines;
}

// Whether the reader of `serial` logged the console's acknowledgement of its report.
bool Acknowledged(const SimPeer& site, const std::string& serial, const std::string& kind,
                  int sequence) {
    for (const json& d : site.Received()) {
        // All three fields have to match on one line. The sequence number alone would not do,
        // because several readers report in one test and two of them may use the same number.
        if (d.value("reader", "") == serial && d.value("acknowledged", "") == kind &&
            d.value("sequence", -1) == sequence) {
            return true;
        }
    }
    return false;
}

// The packet sequence number of a report with the common header, from the hex the site logged.
int SequenceOf(const json& reportLine) {
    const std::string hex = reportLine.value("hex", "");
    // Two hex digits make a byte, so 18 digits are the nine bytes that reach up to the end of the
    // sequence number. Anything shorter, a missing "hex" included, gives -1, which no real number
    // can equal.
    if (hex.size() < 18) {
        return -1;
    }
    // The number is stored low byte first in bytes 7 and 8, counted from 0. With "0201" at digits
    // 14 to 17 the result is 2 + 256 * 1 = 258.
    return std::stoi(hex.substr(14, 2), nullptr, 16) +
           256 * std::stoi(hex.substr(16, 2), nullptr, 16);
}

// How the window's line for a report with the common header begins.
QString ReportStart(const QString& address, int machine, int sequence) {
    // The result stops after the sequence number without a closing comma, so callers append the
    // rest of the line with its own leading comma.
    return QStringLiteral("接收：读卡器IP地址[%1],机号[%2],数据包序号[%3]")
        .arg(address)
        .arg(machine)
        .arg(sequence);
}

// The state line of the reader with this serial among the lines of one request.
json StateOf(const std::vector<json>& states, const std::string& serial) {
    for (const json& s : states) {
        if (s.value("reader", "") == serial) {
            return s;
        }
    }
    // A serial that is not among the states gives a null json. Calling value() on null throws
    // instead of returning the default, so a missing reader fails the test rather than slipping
    // through on default values.
    return json();
}

// A text as the reader's display field holds it: filled with spaces to `width` bytes of GBK,
// where each character beyond ASCII takes two.
std::string Filled(const std::string& utf8, std::size_t width) {
    // Counts GBK bytes, not UTF-8 ones: "错误代码：7" has five wide characters and one digit, 5 * 2 + 1
    // = 11 bytes, so a width of 34 adds 23 spaces.
    std::size_t bytes = 0;
    for (const QChar ch : QString::fromStdString(utf8)) {
        bytes += ch.unicode() < 0x80 ? 1u : 2u;
    }
    // The comparison comes before the subtraction because both values are unsigned: a text longer
    // than the field would otherwise wrap round to a huge count. Such a text is returned whole,
    // not cut.
    return utf8 + std::string(width > bytes ? width - bytes : 0, ' ');
}

// Adds the two act-then-wait steps the journeys share. Neither can use ASSERT_ macros, which need
// a function returning void, so a timeout is passed on through the return value: a null json from
// Report, a text that matches no expected box from ClickAndAwaitBox.
class JourneyTest : public SiteTest {
protected:
    // Sends a site input line and waits for the report line it makes.
    json Report(const std::string& line, const std::string& kind) {
        // The count is taken before the line is sent, so an earlier report of the same kind cannot
        // be mistaken for the new one.
        const std::size_t before = ReportLines(*site, kind).size();
        site->Send(line);
        if (!WaitUntil([&] { return ReportLines(*site, kind).size() > before; })) {
            ADD_FAILURE() << "no " << kind << " report for \"" << line << "\"; " << site->Errors();
            // The failure above is not fatal to the caller, which goes on with this null value and
            // is stopped by the exception its first value() call throws.
            return json();
        }
        // Takes the newest line, which is the right one only while nothing else makes reports of
        // this kind at the same time. The test with automatic activity therefore does not use this
        // helper.
        return ReportLines(*site, kind).back();
    }

    // Clicks and waits for the box the reader's answer raises.
    QString ClickAndAwaitBox(QPushButton* button) {
        // Boxes of earlier steps are dropped so that front() is the one this click raised. A check
        // of prompter.messages at the end of a test thus covers only what came after the last call
        // of this method.
        prompter.messages.clear();
        QTest::mouseClick(button, Qt::LeftButton);
        if (!WaitUntil([&] { return !prompter.messages.empty(); })) {
            // The caller compares the result with the expected box text, so the site's error
            // output turns up in that comparison's failure message.
            return QStringLiteral("no box; site: ") + QString::fromStdString(site->Errors());
        }
        return prompter.messages.front();
    }
};

// 1. A search lists every reader of a mixed site with the values each one reports.
TEST_F(JourneyTest, FindReaders) {
    // Three readers are spelled out and four are generated from a first address, seven in all. The
    // third one sets its mask, host, port, gateway, both MAC addresses, flags and params itself,
    // so a column filled from a default or from the wrong field would show.
    site = StartSite({"--reader", "ip=10.55.0.7,machine=1,serial=1-2-3-4", "--reader",
                      "ip=10.55.0.8,machine=2,serial=1-2-3-5,model=old", "--reader",
                      "ip=10.55.0.9,machine=300,serial=200-100-50-25,mask=255.255.0.0,"
                      "host=10.55.3.4,port=40000,gateway=10.55.255.254,"
                      "gateway-mac=00-1A-2B-3C-4D-5E,host-mac=AA:BB:CC:DD:EE:FF,flags=0,params=21",
                      "--readers", "4", "--first-ip", "10.55.1.7"});
    auto form = StartConsole();
    Search(*form, 1, 7);
    QTest::qWait(200);  // anything beyond the seven would show now

    const auto rows = ListedRows(*form);
    // Fatal, because the rows are indexed directly further down. The same goes for the width check
    // in the loop, which guards columns 10 and 11.
    ASSERT_EQ(rows.size(), 7u);
    const QRegularExpression clock(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"));
    std::set<QString> serials;
    for (const QStringList& row : rows) {
        ASSERT_EQ(row.size(), 12);
        serials.insert(row[10]);
        // The last column is the time of day, which differs from run to run. Only its form is
        // checked here, and the comparisons below take mid(0, 11) to leave it out.
        EXPECT_TRUE(clock.match(row[11]).hasMatch()) << row[11].toStdString();
    }
    // Seven different serials in seven rows mean that no reader is listed twice.
    EXPECT_EQ(serials.size(), 7u);
    // The answers come back to back in the site's order, and each is appended at the bottom.
    EXPECT_EQ(rows[0].mid(0, 11),
              (QStringList{"00001", "010.055.000.007", "255.255.255.000", "39169", "1",
                           "010.055.000.254", "02-00-0A-37-00-FE", "010.055.000.001",
                           "02-00-0A-37-00-01", "3", "001-002-003-004"}));
    // An old model fills only the number, address, mask, host and serial; the other columns have
    // to be empty, not zero.
    EXPECT_EQ(rows[1].mid(0, 11),
              (QStringList{"00002", "010.055.000.008", "255.255.255.000", "", "", "", "",
                           "010.055.000.001", "", "", "001-002-003-005"}));
    // The settings were typed in other forms than they are listed in: the host's MAC came with
    // colons and is shown with hyphens, and each address part is filled with zeros to three
    // digits.
    EXPECT_EQ(rows[2].mid(0, 11),
              (QStringList{"00300", "010.055.000.009", "255.255.000.000", "40000", "21",
                           "010.055.255.254", "00-1A-2B-3C-4D-5E", "010.055.003.004",
                           "AA-BB-CC-DD-EE-FF", "0", "200-100-050-025"}));
    int old = 0;
    for (std::size_t i = 3; i < rows.size(); ++i) {
        // Generated addresses count up from the first one: row 3 gives 7 + 3 - 3 = 7, shown as
        // 007, and row 6 gives 10, shown as 010.
        EXPECT_EQ(rows[i][1], QStringLiteral("010.055.001.%1").arg(7 + i - 3, 3, 10, QChar('0')));
        // An empty gateway column is what tells an old model from a cross-gateway one in the list.
        old += rows[i][5].isEmpty() ? 1 : 0;
    }
    EXPECT_EQ(old, 1) << "the third generated reader is an old model";

    // The window sent one search and nothing else.
    const auto requests = Requests(*site, "a5");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].value("from", ""), kConsoleAddress);
    // The limited broadcast address is what lets one datagram reach readers whose addresses lie in
    // different subnets.
    EXPECT_EQ(requests[0].value("to", ""), "255.255.255.255");
    EXPECT_EQ(requests[0].value("answers", 0), 7);
    for (const json& d : site->Received()) {
        // Lines without "hex" do not hold a datagram and pass; any datagram other than the search
        // itself fails the test.
        EXPECT_TRUE(!d.contains("hex") || d.value("hex", "") == "a5") << d.dump();
    }
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_TRUE(site->Errors().empty()) << site->Errors();
}

// 2. One reader gets a new address and machine number through CrossGatewaySettingsDialog, a range of readers a new
// target host through CrossGatewayTargetHostDialog; the readers take them and the next search shows them.
TEST_F(JourneyTest, ChangeSettings) {
    site = StartSite({"--reader", "ip=10.55.0.7,machine=1,serial=1-2-3-4", "--reader",
                      "ip=10.55.0.8,machine=2,serial=1-2-3-5", "--reader",
                      "ip=10.55.0.20,machine=3,serial=1-2-3-6,model=old", "--write-guard",
                      "13579BDF"});
    auto form = StartConsole(SiteKeys());
    const ui::MainWindowControls& c = form->controls();
    Search(*form, 1, 3);
    c.readerRows->select(form->readers().Find("001-002-003-004"));

    ClickAnswering<ui::CrossGatewaySettingsDialog>(c.changeSettingsButton,
                                                   [](const ui::CrossGatewaySettingsControls& d) {
                                                       d.readerIpOctets[3]->setText("9");
                                                       d.machineNumberEdit->setText("33");
                                                       d.okButton->click();
                                                   });
    ASSERT_TRUE(prompter.messages.empty()) << prompter.messages.front().toStdString();
    EXPECT_EQ(c.displayTextLabel->text(), ui::kNetParamsSentNotice);
    ASSERT_TRUE(WaitUntil([&] { return !ReaderLines(*site, "set-net-params").empty(); }))
        << site->Errors();

    ClickAnswering<ui::CrossGatewayTargetHostDialog>(c.crossGatewayHostsButton,
                                                     [](const ui::TargetHostRangeControls& d) {
                                                         d.machineRangeRadioButton->setChecked(true);
                                                         d.firstMachineNumberEdit->setText("1");
                                                         d.lastMachineNumberEdit->setText("10");
                                                         FillHost(d, {"10", "55", "0", "200"});
                                                         d.okButton->click();
                                                     });
    EXPECT_EQ(c.displayTextLabel->text(), ui::kTargetHostSentNotice);
    ASSERT_TRUE(WaitUntil([&] { return !ReaderLines(*site, "set-target-host-range").empty(); }))
        << site->Errors();

    // Only the reader of the serial took the settings, only the cross-gateway reader in the
    // range (the first now has number 33) the host.
    const auto net = ReaderLines(*site, "set-net-params");
    ASSERT_EQ(net.size(), 1u);
    EXPECT_EQ(net[0].value("reader", ""), "001-002-003-004");
    EXPECT_FALSE(net[0].contains("ignored")) << net[0].dump();
    EXPECT_EQ(net[0].value("machine", 0), 33);
    EXPECT_EQ(net[0]["net"].value("ip", ""), "10.55.0.9");
    EXPECT_EQ(net[0]["net"].value("host", ""), "10.55.0.1");
    const auto hosts = ReaderLines(*site, "set-target-host-range");
    ASSERT_EQ(hosts.size(), 1u);
    EXPECT_EQ(hosts[0].value("reader", ""), "001-002-003-005");
    EXPECT_EQ(hosts[0]["net"].value("host", ""), "10.55.0.200");
    EXPECT_TRUE(ReaderLines(*site, "set-target-host-range-old").empty());

    Search(*form, 2, 3);
    QTest::qWait(200);
    const auto rows = ListedRows(*form);
    const QStringList* moved = RowWith(rows, 10, "001-002-003-004");
    const QStringList* hosted = RowWith(rows, 10, "001-002-003-005");
    const QStringList* old = RowWith(rows, 10, "001-002-003-006");
    ASSERT_TRUE(moved != nullptr && hosted != nullptr && old != nullptr);
    EXPECT_EQ((*moved)[0], "00033");
    EXPECT_EQ((*moved)[1], "010.055.000.009");
    EXPECT_EQ((*moved)[7], "010.055.000.001");
    EXPECT_EQ((*hosted)[0], "00002");
    EXPECT_EQ((*hosted)[7], "010.055.000.200");
    EXPECT_EQ((*old)[7], "010.055.000.001");

    // Commands now reach the reader at its new address and number.
    Address(c, "10.55.0.9", "33");
    QTest::mouseClick(c.buzzerButton, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return !ReaderLines(*site, "beep").empty(); })) << site->Errors();
    EXPECT_EQ(ReaderLines(*site, "beep")[0].value("reader", ""), "001-002-003-004");
    EXPECT_TRUE(prompter.messages.empty());
}

// 3a. Swipes, keys and a card leaving, from a cross-gateway and an old reader: each is shown and
// acknowledged, and no report goes unacknowledged.
TEST_F(JourneyTest, WatchCardAndKeypadReports) {
    site = StartSite({"--reader", "ip=10.55.0.7,machine=1,serial=1-2-3-4,params=5", "--reader",
                      "ip=10.55.0.8,machine=2,serial=1-2-3-5,model=old", "--dwell", "1500"});
    auto form = StartConsole();
    const ui::MainWindowControls& c = form->controls();

    // The order of the steps matters from here on: each report replaces the text in the memo, so
    // every report is checked before the next one is triggered.
    const json swipe = Report("swipe 1 0B5F2E9C", "swipe");
    const int s1 = SequenceOf(swipe);
    EXPECT_EQ(swipe.value("card", ""), "0B5F2E9C");
    EXPECT_EQ(swipe.value("to", ""), kConsoleAddress) << "the reader's own target host";
    EXPECT_EQ(swipe.value("hex", "").substr(0, 2), "d1");
    // The tests take the acknowledgement's arrival at the site as the sign that the console has
    // dealt with the report, and read the window only after it.
    ASSERT_TRUE(WaitUntil([&] { return Acknowledged(*site, "001-002-003-004", "swipe", s1); }))
        << site->Errors();
    // The memo shows the card number in decimal with ten digits, the edit below in hex as
    // received: 0B5F2E9C is 190787228, filled up to 0190787228.
    EXPECT_EQ(c.card.reportMemo->toPlainText(),
              ReportStart("10.55.0.7", 1, s1) + QStringLiteral(",物理卡号[0190787228]"));
    EXPECT_EQ(c.card.cardNumberEdit->text(), "0B5F2E9C");

    // The card leaves after the dwell; the reader's parameter bits ask for a card-leave report.
    ASSERT_TRUE(WaitUntil([&] { return !ReportLines(*site, "card-leave").empty(); }, 5000))
        << site->Errors();
    const json leave = ReportLines(*site, "card-leave")[0];
    const int s2 = SequenceOf(leave);
    EXPECT_GT(s2, s1);
    ASSERT_TRUE(
        WaitUntil([&] { return Acknowledged(*site, "001-002-003-004", "card-leave", s2); }));
    // A card-leave line has its own opening words, so ReportStart cannot build it.
    EXPECT_EQ(
        c.card.reportMemo->toPlainText(),
        QStringLiteral("卡离开信息包：读卡器IP地址[10.55.0.7],机号[1],数据包序号[%1],物理卡号["
                       "0190787228]")
            .arg(s2));

    const json keys = Report("keys 1 1234#", "keypad");
    const int s3 = SequenceOf(keys);
    EXPECT_EQ(keys.value("keys", ""), "1234#");
    ASSERT_TRUE(WaitUntil([&] { return Acknowledged(*site, "001-002-003-004", "keypad", s3); }));
    EXPECT_EQ(c.card.reportMemo->toPlainText(),
              ReportStart("10.55.0.7", 1, s3) + QStringLiteral(",按键信息[1234#]"));
    EXPECT_EQ(c.card.cardNumberEdit->text(), "0B5F2E9C")
        << "a keypad report leaves the card number";

    const json oldSwipe = Report("swipe 2 12345678", "swipe");
    const int s4 = SequenceOf(oldSwipe);
    EXPECT_EQ(oldSwipe.value("hex", "").substr(0, 2), "c1") << "an old model's swipe";
    ASSERT_TRUE(WaitUntil([&] { return Acknowledged(*site, "001-002-003-005", "swipe", s4); }));
    EXPECT_EQ(c.card.reportMemo->toPlainText(),
              ReportStart("10.55.0.8", 2, s4) + QStringLiteral(",物理卡号[0305419896]"));
    EXPECT_EQ(c.card.cardNumberEdit->text(), "12345678");

    // The old model's card leaves too, silently: it has no card-leave setting.
    QTest::qWait(1800);
    const auto states = site->States(2);
    ASSERT_EQ(states.size(), 2u) << site->Errors();
    for (const char* serial : {"001-002-003-004", "001-002-003-005"}) {
        const json reports = StateOf(states, serial)["reports"];
        // The two defaults differ on purpose: with equal ones, a state that lacks both counters
        // would pass as fully acknowledged.
        EXPECT_EQ(reports.value("sent", -1), reports.value("acknowledged", -2)) << serial;
    }
    // Three reports are the swipe, the card leaving and the keys; the old model below has sent
    // only its swipe.
    EXPECT_EQ(StateOf(states, "001-002-003-004")["reports"].value("sent", 0), 3);
    EXPECT_EQ(StateOf(states, "001-002-003-005")["reports"].value("sent", 0), 1);
    EXPECT_EQ(ReportLines(*site, "card-leave").size(), 1u);
    EXPECT_EQ(c.card.statusLabel->text(), QStringLiteral("就绪"));
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_TRUE(site->Errors().empty()) << site->Errors();
}

// 3b. The same without input: automatic activity with a fixed seed over three readers, every
// report of which the console acknowledges.
TEST_F(JourneyTest, WatchAutomaticActivity) {
    // The console listens before the site's first report: one sent to a port not yet open is
    // lost and may never be sent again.
    auto form = StartConsole();
    site = StartSite({"--reader", "ip=10.55.0.7,machine=1,serial=1-2-3-4,params=5", "--reader",
                      "ip=10.55.0.8,machine=2,serial=1-2-3-5,params=5", "--reader",
                      "ip=10.55.0.9,machine=3,serial=1-2-3-6,model=old", "--swipe-rate", "20",
                      "--dwell", "150", "--keypad-every", "3", "--seed", "7"});
    std::set<std::string> kinds;
    // Waits until each kind has been seen at least once and there are ten swipes or more. The set
    // only grows, so a kind found in one round stays counted in the next.
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (const char* kind : {"swipe", "keypad", "card-leave"}) {
                if (!ReportLines(*site, kind).empty()) {
                    kinds.insert(kind);
                }
            }
            return kinds.size() == 3 && ReportLines(*site, "swipe").size() >= 10;
        },
        15000))
        << site->Errors();

    for (const char* kind : {"swipe", "keypad", "card-leave"}) {
        // ReportLines returns a copy, so the loop runs over a fixed list although the site goes on
        // reporting while WaitUntil runs. Reports that arrive after the copy was made are not
        // checked.
        for (const json& report : ReportLines(*site, kind)) {
            // Lines marked as a repeat are left out, so the check is made on the lines that are
            // not repeats, each with its own sequence number.
            if (report.value("repeat", false)) {
                continue;
            }
            const int sequence = SequenceOf(report);
            const std::string serial = report.value("reader", "");
            EXPECT_TRUE(WaitUntil([&] { return Acknowledged(*site, serial, kind, sequence); }))
                << report.dump();
            EXPECT_EQ(report.value("to", ""), kConsoleAddress);
        }
    }
    for (const json& leave : ReportLines(*site, "card-leave")) {
        EXPECT_NE(leave.value("reader", ""), "001-002-003-006") << "an old model never reports it";
    }
    const QString memo = form->controls().card.reportMemo->toPlainText();
    // Which report comes last depends on timing, so only the part of the line that the three
    // readers' addresses have in common is looked for.
    EXPECT_TRUE(memo.contains(QStringLiteral("读卡器IP地址[10.55.0."))) << memo.toStdString();
    EXPECT_TRUE(site->Errors().empty()) << site->Errors();
}

// 3c. Card data reports: blocks (acknowledged), a sector transfer (not answered), area reads and
// area updates (answered with a text on the reader's display).
TEST_F(JourneyTest, WatchCardDataReports) {
    site = StartSite({"--reader", "ip=10.55.0.7,machine=3,serial=1-2-3-4,card=t5577"});
    auto form = StartConsole();
    const ui::MainWindowControls& c = form->controls();
    Address(c, "10.55.0.7", "3");  // the replies' machine number comes from Edit2

    const json blocks = Report("report 3 blocks", "blocks");
    const int s1 = SequenceOf(blocks);
    ASSERT_TRUE(WaitUntil([&] { return Acknowledged(*site, "001-002-003-004", "blocks", s1); }))
        << site->Errors();
    // The card number in the line is the card data without its first four digits: 0014 followed by
    // 804001020304.
    EXPECT_EQ(c.card.reportMemo->toPlainText(),
              ReportStart("10.55.0.7", 3, s1) +
                  QStringLiteral(",有效块标志[0600],卡无线转输分频比[32],卡号[804001020304],卡数据["
                                 "0014804001020304]"));

    // Without this the card number and data checked next could be left over from the report
    // before.
    QTest::mouseClick(c.card.clearButton, Qt::LeftButton);  // card number, report and data emptied
    const json sectors = Report("report 3 sectors 2 0 2", "sectors");
    const int s2 = SequenceOf(sectors);
    const QString sectorLine = ReportStart("10.55.0.7", 3, s2) + QStringLiteral(",总接收扇区数[2]");
    // There is no acknowledgement to wait for with this kind, so the memo's text itself is the
    // sign that the report was handled.
    ASSERT_TRUE(WaitUntil([&] { return c.card.reportMemo->toPlainText() == sectorLine; }))
        << c.card.reportMemo->toPlainText().toStdString();
    EXPECT_EQ(c.card.cardNumberEdit->text(), "01020304");
    // Each sector is 48 bytes, the first all 00 and the second all 01, so the expected text is 96
    // digits of each in the order of the sectors.
    EXPECT_EQ(c.card.dataMemo->toPlainText(),
              QString("00").repeated(48) + QString("01").repeated(48));

    // The 48 bytes count up from 00 to 2F, so a lost, doubled or swapped byte changes the text.
    const std::string area =
        "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F"
        "202122232425262728292A2B2C2D2E2F";
    QTest::mouseClick(c.card.clearButton, Qt::LeftButton);
    Report("report 3 area-read 2 0 " + area, "area-read");
    // The site's log keeps growing, so the expected number of display texts goes up by one with
    // each report: 1, 2, 3, 4. Waiting for each before sending the next also fixes the order
    // compared at the end.
    ASSERT_TRUE(WaitUntil([&] { return ReaderLines(*site, "show-text").size() == 1; }))
        << site->Errors();
    EXPECT_EQ(c.card.reportMemo->toPlainText(),
              QStringLiteral("接收：读卡器IP地址[10.55.0.7],机号[3],共接收到卡号[01020304]的1个区返"
                             "回,其中[2]区返回代码为[0],卡内数据如下"));
    EXPECT_EQ(c.card.dataMemo->toPlainText().toStdString(), area);
    EXPECT_EQ(c.card.cardNumberEdit->text(), "01020304");

    // No clear comes before this report. The data of the previous one is still in the memo, and
    // the check for an empty memo shows that a failed read removes it.
    Report("report 3 area-read 2 12", "area-read");
    ASSERT_TRUE(WaitUntil([&] { return ReaderLines(*site, "show-text").size() == 2; }));
    EXPECT_EQ(c.card.reportMemo->toPlainText(),
              QStringLiteral("接收：读卡器IP地址[10.55.0.7],机号[3],共接收到卡号[01020304]的1个区返"
                             "回,其中[2]区返回代码为[12]"));
    EXPECT_TRUE(c.card.dataMemo->toPlainText().isEmpty());

    // A marker text of the test's own: an area update that wrote to the memo would overwrite it.
    c.card.reportMemo->setPlainText("kept");
    Report("report 3 area-update password 4 0", "area-update");
    ASSERT_TRUE(WaitUntil([&] { return ReaderLines(*site, "show-text").size() == 3; }));
    Report("report 3 area-update data 5 7", "area-update");
    ASSERT_TRUE(WaitUntil([&] { return ReaderLines(*site, "show-text").size() == 4; }));
    // The list has not been cleared since the start of the test, so this also shows that the
    // block, sector and area-read reports raised no box.
    EXPECT_EQ(prompter.messages,
              (std::vector<QString>{
                  QStringLiteral("更改卡第4区密码：卡号[01020304],提示：成功！"),
                  QStringLiteral("写数据到卡第5区：卡号[01020304],提示：错误代码：7")}));
    EXPECT_EQ(c.card.reportMemo->toPlainText(), "kept") << "an area update only raises its box";

    // What the reader's display got in answer, in order, all as the two-line text with sound 1.
    const auto shown = ReaderLines(*site, "show-text");
    // In the order of the reports: area read with code 0, area read with code 12, password update
    // with code 0, data update with code 7. Codes 0 and 12 have texts of their own, while 7 is
    // shown as a number.
    const std::string texts[] = {Filled("读卡成功！", 34), Filled("旧密码不正确！", 34),
                                 Filled("卡密码修改成功！", 34), Filled("错误代码：7", 34)};
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].value("reader", ""), "001-002-003-004");
        EXPECT_EQ(shown[i]["display"].value("text", ""), texts[i]) << i;
        EXPECT_EQ(shown[i]["display"].value("sound", -1), 1) << i;
        EXPECT_EQ(shown[i]["display"].value("layout", -1), 2) << i;
    }
    // Rebuilds the datagram that must not exist: 69 in place of the report's first byte, then the
    // next eight bytes, which end with the sequence number.
    EXPECT_EQ(site->CountHex("69" + sectors.value("hex", "").substr(2, 16)), 0u)
        << "a sector transfer is not acknowledged";
    EXPECT_EQ(c.card.statusLabel->text(), QStringLiteral("就绪"));
    EXPECT_TRUE(prompter.errors.empty());
    EXPECT_TRUE(site->Errors().empty()) << site->Errors();
}

// 4. Buzzer, relays, display texts, stored texts, clock and administrator password, each seen
// by the addressed reader only.
TEST_F(JourneyTest, DriveTheReader) {
    site = StartSite({"--reader", "ip=10.55.0.7,machine=3,serial=1-2-3-4,display=4", "--reader",
                      "ip=10.55.0.8,machine=4,serial=1-2-3-5", "--write-guard", "13579BDF",
                      "--frozen-clock"});
    auto form = StartConsole(SiteKeys());
    const ui::MainWindowControls& c = form->controls();
    Address(c, "10.55.0.7", "3");

    c.buzzerSoundCombo->setCurrentIndex(3);
    QTest::mouseClick(c.buzzerButton, Qt::LeftButton);
    c.relayTimeEdit->setText("150");
    c.relayCombo->setCurrentIndex(2);
    QTest::mouseClick(c.relayOnButton, Qt::LeftButton);
    c.relayCombo->setCurrentIndex(5);
    c.relayTimeEdit->setText("65535");
    QTest::mouseClick(c.relayOnButton, Qt::LeftButton);
    c.relayCombo->setCurrentIndex(2);
    QTest::mouseClick(c.relayOffButton, Qt::LeftButton);

    c.displaySoundBox->setChecked(true);
    c.displaySoundCombo->setCurrentIndex(1);
    c.displayTextEdit->setText(QStringLiteral("欢迎光临"));
    QTest::mouseClick(c.twoLineTextButton, Qt::LeftButton);
    c.displaySoundBox->setChecked(false);
    c.displayTextEdit->setText(QStringLiteral("请刷卡"));
    QTest::mouseClick(c.fourLineTextButton, Qt::LeftButton);
    c.displayTextEdit->setText(QStringLiteral("旧四行屏"));
    QTest::mouseClick(c.legacyFourLineTextButton, Qt::LeftButton);

    c.powerOnEdit->setText(QStringLiteral("欢迎使用"));
    c.twoLineStandbyEdit->setText(QStringLiteral("两行待机"));
    QTest::mouseClick(c.storeTwoLineButton, Qt::LeftButton);
    c.fourLineStandbyEdit->setText(QStringLiteral("四行待机"));
    QTest::mouseClick(c.storeFourLineButton, Qt::LeftButton);

    SetClockEdits(c, {"26", "12", "22", "08", "30", "00"});
    QTest::mouseClick(c.setClockButton, Qt::LeftButton);
    c.adminPasswordEdit->setText("135790");
    QTest::mouseClick(c.adminPasswordButton, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return ReaderLines(*site, "set-admin-password").size() == 1; }))
        << site->Errors();

    SetClockEdits(c, {"00", "00", "00", "00", "00", "00"});
    QTest::mouseClick(c.readClockButton, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return c.clockEdits[2]->text() == "22"; })) << site->Errors();
    EXPECT_EQ(ClockEditsText(c), "26|12|22|8|30|0");
    const auto read = ReaderLines(*site, "read-clock");
    ASSERT_EQ(read.size(), 1u);
    const int clockSequence = read[0].value("sequence", -1);
    ASSERT_TRUE(WaitUntil([&] {
        return Acknowledged(*site, "001-002-003-004", "clock", clockSequence);
    })) << site->Errors();

    // Every command reached reader 3 and was taken; reader 4 heard none of them.
    const char* commands[] = {"beep",          "relay",     "show-text",      "show-text-legacy",
                              "set-standby-texts", "set-clock", "set-admin-password", "read-clock"};
    const std::size_t counts[] = {1, 3, 2, 1, 2, 1, 1, 1};
    for (std::size_t i = 0; i < std::size(commands); ++i) {
        const auto lines = ReaderLines(*site, commands[i]);
        EXPECT_EQ(lines.size(), counts[i]) << commands[i];
        for (const json& line : lines) {
            EXPECT_EQ(line.value("reader", ""), "001-002-003-004") << line.dump();
            EXPECT_FALSE(line.contains("ignored")) << line.dump();
        }
    }
    const auto texts = ReaderLines(*site, "show-text");
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0]["display"].value("text", ""), Filled("欢迎光临", 34));
    EXPECT_EQ(texts[0]["display"].value("sound", -1), 1);
    EXPECT_EQ(texts[0]["display"].value("layout", -1), 2);
    EXPECT_EQ(texts[1]["display"].value("text", ""), Filled("请刷卡", 72));
    EXPECT_EQ(texts[1]["display"].value("sound", -1), 255) << "sound box not ticked";
    EXPECT_EQ(texts[1]["display"].value("layout", -1), 4);
    const auto stored = ReaderLines(*site, "set-standby-texts");
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0]["standby"].value("layout", -1), 2);
    EXPECT_EQ(QString::fromStdString(stored[0]["standby"].value("standby", "")).trimmed(),
              QStringLiteral("两行待机"));

    const auto states = site->States(2);
    ASSERT_EQ(states.size(), 2u) << site->Errors();
    const json three = StateOf(states, "001-002-003-004");
    EXPECT_EQ(three["display"].value("text", ""), Filled("旧四行屏", 72));
    EXPECT_EQ(three["display"].value("command", ""), "show-text-legacy");
    EXPECT_EQ(three["buzzer"]["sounds"].front(), 3);
    std::vector<bool> open;
    for (const json& relay : three["relays"]) {
        open.push_back(relay.value("open", false));
    }
    EXPECT_EQ(open, (std::vector<bool>{false, false, false, false, true, false, false, false}));
    EXPECT_EQ(three["relays"][4].value("time", 0), 65535);
    EXPECT_EQ(three["standby"].value("layout", -1), 4);
    EXPECT_EQ(QString::fromStdString(three["standby"].value("power-on", "")).trimmed(),
              QStringLiteral("欢迎使用"));
    EXPECT_EQ(QString::fromStdString(three["standby"].value("standby", "")).trimmed(),
              QStringLiteral("四行待机"));
    const json& time = three["clock"];
    EXPECT_EQ(std::vector<int>({time.value("year", 0), time.value("month", 0), time.value("day", 0),
                                time.value("hour", 0), time.value("minute", 0),
                                time.value("second", -1)}),
              (std::vector<int>{26, 12, 22, 8, 30, 0}));
    EXPECT_EQ(three.value("password", ""), "135790");
    EXPECT_EQ(three["reports"].value("acknowledged", 0), 1) << "the clock answer";
    const json four = StateOf(states, "001-002-003-005");
    EXPECT_EQ(four["display"].value("text", "?"), "");
    EXPECT_EQ(four["buzzer"].value("played", -1), 0);
    EXPECT_TRUE(four["password"].is_null());
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_TRUE(prompter.errors.empty());
}

// 5. On a virtual T5577: the reader's block setting, blocks written and read back, the
// configuration block with a password, and that password changed.
TEST_F(JourneyTest, CardOperations) {
    site = StartSite({"--reader", "ip=10.55.0.7,machine=3,serial=1-2-3-4,card=t5577",
                      "--write-guard", "13579BDF"});
    auto form = StartConsole(SiteKeys());
    const ui::MainWindowControls& c = form->controls();
    Address(c, "10.55.0.7", "3");

    ClickAnswering<ui::BlockChoiceDialog>(c.card.blockSettingButton,
                                          [](const ui::BlockChoiceControls& d) {
                                              // The boxes of page 0 are indexed by block number,
                                              // but those of page 1 start at block 1, so index 0
                                              // there means block 1. The setting read back below
                                              // is [1,2] and [1].
                                              d.page0Blocks[1]->setChecked(true);
                                              d.page0Blocks[2]->setChecked(true);
                                              d.page1Blocks[0]->setChecked(true);
                                              d.okButton->click();
                                          });
    ASSERT_TRUE(WaitUntil([&] {
        return c.card.statusLabel->text() == QStringLiteral("设定成功！");
    })) << c.card.statusLabel->text().toStdString()
        << site->Errors();

    c.card.page0Blocks[1]->setChecked(true);
    c.card.page0Blocks[2]->setChecked(true);
    // Eight bytes for two blocks of four: A1A2A3A4 goes to block 1 and B1B2B3B4 to block 2.
    c.card.dataMemo->setPlainText("A1A2A3A4B1B2B3B4");
    EXPECT_EQ(ClickAndAwaitBox(c.card.writeButton), QStringLiteral("写卡成功！"));
    const QString line = QStringLiteral(
        "接收：读卡器IP地址[10.55.0.7],机号[3],卡无线转输分频比[32],卡号[804001020304]");
    EXPECT_EQ(c.card.reportMemo->toPlainText(), line);

    // Blocks 1 and 2 of page 0 are still ticked from the write, so three blocks are read. Their
    // data is joined with page 0 first, and the last eight digits belong to page 1.
    c.card.page1Blocks[0]->setChecked(true);
    QTest::mouseClick(c.card.readButton, Qt::LeftButton);
    // A read is awaited through the memo, not through a box. The write's line has no card data
    // part, so finding one means that the new line is there.
    ASSERT_TRUE(WaitUntil([&] { return c.card.reportMemo->toPlainText().contains("卡数据"); }))
        << site->Errors();
    EXPECT_EQ(c.card.reportMemo->toPlainText(),
              line + QStringLiteral(",卡数据[A1A2A3A4B1B2B3B400148040]"));

    c.card.configurationEdit->setText("000880F8");
    // click() emits clicked() as the operator's mouse would, whereas setChecked() would emit only
    // toggled().
    c.card.initialPasswordBox->click();
    c.card.initialPasswordEdit->setText("2468ACE0");
    // The answer has to be queued before the click, because the question is asked while the click
    // is being handled.
    prompter.answers.push_back(true);  // the password mode goes on: Yes to the question first
    EXPECT_EQ(ClickAndAwaitBox(c.card.writeConfigurationButton), QStringLiteral("写配值块成功！"));
    EXPECT_EQ(prompter.confirmations.size(), 1u);
    c.card.oldPasswordEdit->setText("2468ACE0");
    c.card.newPasswordEdit->setText("12579BDF");
    EXPECT_EQ(ClickAndAwaitBox(c.card.changePasswordButton), QStringLiteral("修改密码成功！"));
    // The same click with the same two edits: the first one has already changed the card, so the
    // old password sent again is refused.
    EXPECT_EQ(ClickAndAwaitBox(c.card.changePasswordButton),
              QStringLiteral("卡不在感应区或密码错！！！"))
        << "the old password is no longer the card's";

    const auto states = site->States(1);
    ASSERT_EQ(states.size(), 1u) << site->Errors();
    const json& card = states[0]["card"];
    EXPECT_EQ(card.value("password-mode", false), true);
    // Block 0 holds the configuration, blocks 1 and 2 the written data and block 7 the password
    // after its change. Blocks 3 to 6 must still be zero, which shows that no write went astray.
    EXPECT_EQ(card["page0"].dump(), R"(["000880f8","a1a2a3a4","b1b2b3b4","00000000","00000000",)"
                                    R"("00000000","00000000","12579bdf"])");
    EXPECT_EQ(card.value("number", ""), "804001020304");
    const json& setting = states[0]["read-setting"];
    EXPECT_EQ(setting["page0"].dump(), "[1,2]");
    EXPECT_EQ(setting["page1"].dump(), "[1]");
    const auto outcomes = ReaderLines(*site, "change-card-password");
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[0].value("outcome", ""), "done");
    EXPECT_EQ(outcomes[1].value("outcome", ""), "wrong-password");
    EXPECT_TRUE(prompter.errors.empty());
}

// 6. Commands to an address where no reader is, and to a machine number no reader has: each
// handler returns at once, nothing waits for an answer, nothing is shown, and the window goes on
// working.
TEST_F(JourneyTest, AReaderThatDoesNotAnswer) {
    site = StartSite({"--reader", "ip=10.55.0.7,machine=3,serial=1-2-3-4,card=t5577",
                      "--write-guard", "13579BDF"});
    auto form = StartConsole(SiteKeys());
    const ui::MainWindowControls& c = form->controls();
    // A marker for the end of the test: a report line shown for any of the commands below would
    // replace it.
    c.card.reportMemo->setPlainText("earlier");

    struct Target {
        const char* address;
        const char* machine;
    };
    // .9 is the reader side's: the datagrams arrive at the site, where no reader takes them.
    for (const Target& target : {Target{"10.55.0.9", "3"}, Target{"10.55.0.7", "99"}}) {
        Address(c, target.address, target.machine);
        for (QPushButton* button : {c.buzzerButton, c.relayOnButton, c.twoLineTextButton,
                                    c.readClockButton, c.adminPasswordButton}) {
            if (button == c.adminPasswordButton) {
                c.adminPasswordEdit->setText("135790");
            }
            QTest::mouseClick(button, Qt::LeftButton);
        }
        c.card.page0Blocks[1]->setChecked(true);
        QTest::mouseClick(c.card.writeButton, Qt::LeftButton);
    }
    // Two targets with six commands each: the five buttons of the inner loop and the card write.
    const std::size_t sent = 12;
    ASSERT_TRUE(WaitUntil([&] {
        std::size_t heard = 0;
        for (const json& d : site->Received()) {
            // Counts the datagrams that came from the console. This must be done before the search
            // below, which would add one more and break the exact comparison.
            heard += d.value("from", "") == kConsoleAddress ? 1u : 0u;
        }
        return heard == sent;
    })) << site->Errors();

    // The window is still free: a search right after is answered and listed.
    Search(*form, 1, 1);
    QTest::qWait(300);  // time for any late answer to show
    for (const json& d : site->Received()) {
        // A "reader" field appears on a line when a reader has dealt with something, so its
        // absence from every line means that none of the twelve commands was taken.
        EXPECT_FALSE(d.contains("reader")) << "a reader acted: " << d.dump();
        // Only the search may have an answer, and exactly one, from the single reader of the site.
        // Lines without a datagram read as 0 on both sides and pass.
        EXPECT_EQ(d.value("answers", 0), d.value("hex", "") == "a5" ? 1 : 0) << d.dump();
    }
    EXPECT_EQ(c.card.reportMemo->toPlainText(), "earlier");
    // The edits still hold their zeros, so neither of the two clock reads has brought back a time.
    EXPECT_EQ(ClockEditsText(c), "00|00|00|00|00|00");
    EXPECT_TRUE(prompter.messages.empty()) << prompter.messages.front().toStdString();
    EXPECT_TRUE(prompter.errors.empty());
}

}  // namespace
}  // namespace t55
