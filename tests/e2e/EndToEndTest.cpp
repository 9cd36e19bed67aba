// The console end to end: the real MainWindow and endpoint in the console namespace, t55sim peer
// playing readers 10.55.0.7 to .9 in the reader namespace, datagrams crossing a real veth pair.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "E2eSupport.h"
#include "GuiDoubles.h"
#include "SwipeBursts.h"
#include "net/QtUdpEndpoint.h"
#include "sim/ReaderReports.h"
#include "ui/BlockChoiceDialog.h"
#include "ui/CrossGatewaySettingsDialog.h"
#include "ui/CrossGatewayTargetHostDialog.h"
#include "ui/MainWindow.h"
#include "ui/OldModelSettingsDialog.h"
#include "ui/ReaderTableModel.h"

namespace t55 {
namespace {

using namespace e2e;

// Each test runs a real console window against t55sim child processes and judges the result from
// both ends: the window's controls and recorded message boxes on one side, the JSON lines the
// children print on the other. Both ends are fed by the test's own event loop, so a test acts,
// polls with WaitUntil until an effect shows, and only then compares the rest. Where something
// must not happen, a fixed short wait stands in for a condition. realEndpoint points into the
// window that StartConsole returned, so it may be used only while that window lives. A child has
// to be listening before anything is sent to it.
QStringList Entries(const QComboBox& combo) {
    QStringList entries;
    for (int i = 0; i < combo.count(); ++i) {
        entries << combo.itemText(i);
    }
    return entries;
}

TEST_F(EndToEndTest, TheAdapterListShowsEveryAdapterButLoopback) {
    auto form = StartConsole();
    const QComboBox* combo = form->controls().adapterCombo;
    QStringList entries = Entries(*combo);
    entries.sort();
    EXPECT_EQ(entries, (QStringList{"0.0.0.0", kConsoleAddress}))
        << "the veth with its address, the unaddressed one as 0.0.0.0";
    // Looks at the combo's own order, not the sorted copy: the last entry is the one selected at
    // start, whichever adapter that is.
    EXPECT_EQ(combo->currentIndex(), combo->count() - 1);
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_TRUE(prompter.errors.empty());
}

TEST_F(EndToEndTest, ASwipeIsShownAndAcknowledgedToTheReader) {
    auto readers = StartReaders();
    auto form = StartConsole();
    // Card 0x0B5F2E9C is 190787228 in decimal. The memo shows it padded to ten digits, 0190787228,
    // while the card number box keeps the eight hex digits.
    const Bytes swipe = Swipe({10, 55, 0, 7}, 42, 0x0B5F2E9C);
    readers->Send("from=10.55.0.7 to=10.55.0.1 " + Hex(swipe));

    // The acknowledgement is 0x69 followed by bytes 1 to 8 of the report, so matching its hex also
    // ties it to this swipe's address, machine number and sequence. The memo and the edit are read
    // below without a wait of their own: they must be filled by the time the acknowledgement has
    // made the trip back.
    ASSERT_TRUE(WaitUntil([&] { return HasDatagram(*readers, Hex(AckOf(swipe)), "10.55.0.7"); }))
        << readers->Errors();
    EXPECT_EQ(form->controls().card.reportMemo->toPlainText(),
              QStringLiteral("接收：读卡器IP地址[10.55.0.7],机号[5],数据包序号[42],物理卡号["
                             "0190787228]"));
    EXPECT_EQ(form->controls().card.cardNumberEdit->text(), "0B5F2E9C");
}

TEST_F(EndToEndTest, TheAcknowledgementGoesToTheAddressCarriedInTheReport) {
    auto readers = StartReaders();
    auto form = StartConsole();
    const Bytes swipe = Swipe({10, 55, 0, 8}, 7, 1);
    readers->Send("from=10.55.0.9 to=10.55.0.1 " + Hex(swipe));

    ASSERT_TRUE(WaitUntil([&] { return HasDatagram(*readers, Hex(AckOf(swipe)), "10.55.0.8"); }));
    EXPECT_FALSE(HasDatagram(*readers, Hex(AckOf(swipe)), "10.55.0.9"));
}

TEST_F(EndToEndTest, APortHeldByAnotherProgramEndsStartUpWithThePortMessage) {
    SimPeer holder("", {"--linger", "-1"});  // in the console's namespace, on 0.0.0.0:39169
    // The holder must own the port before the window is built, or the window would take it first
    // and the holder would fail instead.
    ASSERT_TRUE(holder.WaitListening()) << holder.Errors();
    auto form = StartConsole();
    EXPECT_EQ(prompter.messages, std::vector<QString>{ui::kPortTakenMessage});
    EXPECT_TRUE(form->startupFailed());
    // StartConsole calls show() whether or not start-up failed, so the window's disappearance has
    // to be waited for with the event loop running.
    EXPECT_TRUE(WaitUntil([&] { return !form->isVisible(); }));
}

// Sends our own broadcast of a keypad report (a code the console also decodes), then a swipe
// from a reader as a marker: once the marker is acknowledged, the broadcast has been seen.
void ExpectOwnBroadcastIgnoredAndReaderHeard(ui::MainWindow& form, SimPeer& readers,
                                             const Bytes& marker) {
    const Bytes keypad = sim::EncodeKeypad(0xD2, {{10, 55, 0, 8}, 3, 9}, Bytes{'1', '2'});
    form.endpoint().SendDatagram("255.255.255.255", 39169, keypad);
    readers.Send("from=10.55.0.7 to=10.55.0.1 " + Hex(marker));
    // CountHex counts over the peer's whole life, so the marker must differ from every swipe the
    // caller sent earlier; an equal one would already have its acknowledgement counted. A failed
    // ASSERT here leaves only this helper, which is why callers put it last.
    ASSERT_TRUE(WaitUntil([&] { return readers.CountHex(Hex(AckOf(marker))) == 1; }));
    // There is no event to wait for when nothing should come, so a stray acknowledgement of the
    // broadcast gets 200 ms to arrive before the counts are taken.
    QTest::qWait(200);
    EXPECT_EQ(readers.CountHex(Hex(keypad)), 1u) << "the broadcast did leave";
    EXPECT_EQ(readers.CountHex(Hex(AckOf(keypad))), 0u) << "our own broadcast was decoded";
    EXPECT_FALSE(
        form.controls().card.reportMemo->toPlainText().contains(QStringLiteral("按键信息")))
        << "the marker's line expected, not a keypad line";

    // The same bytes from a reader are a report like any other.
    readers.Send("from=10.55.0.8 to=10.55.0.1 " + Hex(keypad));
    // The count was still 0 above, so this one acknowledgement belongs to the copy sent by the
    // reader.
    ASSERT_TRUE(WaitUntil([&] { return readers.CountHex(Hex(AckOf(keypad))) == 1; }));
    EXPECT_TRUE(
        form.controls().card.reportMemo->toPlainText().contains(QStringLiteral("按键信息[12]")));
}

TEST_F(EndToEndTest, OurOwnBroadcastIsNotDecodedButAReadersIs) {
    auto readers = StartReaders();
    auto form = StartConsole();
    // Sequence 1 and card 100 only have to make the marker recognisable; no other swipe is sent in
    // this test.
    ExpectOwnBroadcastIgnoredAndReaderHeard(*form, *readers, Swipe({10, 55, 0, 7}, 1, 100));
}

void Pick(QComboBox& combo, const QString& entry) {
    const int index = combo.findText(entry);
    // findText gives -1 for a missing entry, and selecting index -1 would clear the combo without
    // complaint. The ASSERT returns from Pick alone, so the calling test continues and checks the
    // binding itself.
    ASSERT_GE(index, 0) << entry.toStdString();
    combo.setCurrentIndex(index);
    // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the signal
    // is raised by hand. It is raised even when the entry was already the current one.
    emit combo.activated(index);
}

TEST_F(EndToEndTest, PickingTheAdapterWithoutAddressBindsAllInterfaces) {
    auto readers = StartReaders();
    auto form = StartConsole();
    // An adapter without an address gives nothing to bind to in particular, so the expected
    // binding is the wildcard address with no device. The swipe that follows proves that traffic
    // from the veth still gets in.
    Pick(*form->controls().adapterCombo, "0.0.0.0");
    ASSERT_TRUE(realEndpoint->IsOpen());
    EXPECT_EQ(realEndpoint->BoundAddress(), "0.0.0.0");
    EXPECT_TRUE(realEndpoint->BoundDevice().empty());
    EXPECT_EQ(realEndpoint->BoundPort(), 39169);

    const Bytes swipe = Swipe({10, 55, 0, 7}, 3, 77);
    readers->Send("from=10.55.0.7 to=10.55.0.1 " + Hex(swipe));
    ASSERT_TRUE(WaitUntil([&] { return HasDatagram(*readers, Hex(AckOf(swipe)), "10.55.0.7"); }));
}

TEST_F(EndToEndTest, AfterPickingTheAdapterBroadcastReportsAreStillHeard) {
    auto readers = StartReaders();
    auto form = StartConsole();
    // On Linux a socket bound to a unicast address does not receive datagrams sent to
    // 255.255.255.255. The binding therefore has to be made through the device, and the broadcast
    // swipe below fails if it is made through the address.
    Pick(*form->controls().adapterCombo, kConsoleAddress);
    ASSERT_TRUE(realEndpoint->IsOpen());
    EXPECT_EQ(realEndpoint->BoundPort(), 39169);
    EXPECT_FALSE(realEndpoint->BoundDevice().empty()) << "tied to the adapter's interface";

    // 0xFFFFFFFF is the largest 32-bit card number; all eight hex digits must survive into the
    // edit.
    const Bytes swipe = Swipe({10, 55, 0, 9}, 11, 0xFFFFFFFF);
    readers->Send("from=10.55.0.9 to=255.255.255.255 " + Hex(swipe));
    ASSERT_TRUE(WaitUntil([&] { return HasDatagram(*readers, Hex(AckOf(swipe)), "10.55.0.9"); }));
    EXPECT_EQ(form->controls().card.cardNumberEdit->text(), "FFFFFFFF");
    ExpectOwnBroadcastIgnoredAndReaderHeard(*form, *readers, Swipe({10, 55, 0, 7}, 2, 200));
}

TEST_F(EndToEndTest, ABurstOf2000SwipesIsFullyAcknowledged) {
    auto readers = StartReaders();
    auto form = StartConsole();
    // Relies on SO_RCVBUFFORCE, which root has: the kernel's ordinary cap (net.core.rmem_max,
    // 212992 bytes on Debian 12) holds only about 256 such datagrams.
    ASSERT_GE(realEndpoint->ReceiveBufferBytes(), net::kWantedReceiveBuffer);

    constexpr int kSwipes = 2000;
    const SwipeBurst burst = Burst({10, 55, 0, 7}, kSwipes, 7919);
    readers->Send(burst.lines);
    // The result is left unchecked on purpose: after a timeout the comparisons below still run and
    // report how many acknowledgements came, which says more than a failed wait.
    WaitUntil([&] { return readers->Received().size() >= kSwipes; }, 60000);
    // The wait above ends at the 2000th datagram. This pause lets a surplus one arrive, so that
    // the exact total below can catch duplicates.
    QTest::qWait(200);
    EXPECT_EQ(AcknowledgedOf(*readers, burst), static_cast<std::size_t>(kSwipes))
        << readers->Errors();
    EXPECT_EQ(readers->Received().size(), static_cast<std::size_t>(kSwipes))
        << "one acknowledgement per swipe and nothing else";
}

// A link slower than a burst of swipes: the console's acknowledgements wait in its large send
// queue rather than being dropped.
TEST_F(EndToEndTest, AcknowledgementsOfABurstWaitForASlowLink) {
    auto readers = StartReaders();
    auto form = StartConsole();
    // Declared after the window and the readers, so it is destroyed before them and the link is
    // back to full speed when they shut down. An acknowledgement is 9 bytes, about 51 with UDP, IP
    // and Ethernet headers, so 1000 of them are some 408,000 bits and need about 0.4 s at 1mbit.
    // The 8mb limit is far above those 51 kB, so the shaper itself drops none.
    const SlowLink link("1mbit", "8mb");
    ASSERT_TRUE(link.ok()) << "tc (iproute2) could not slow the console's link down";

    constexpr int kSwipes = 1000;
    const SwipeBurst burst = Burst({10, 55, 0, 8}, kSwipes, 104729);
    readers->Send(burst.lines);
    // As in the burst test above, a timeout is left to the count below, which then shows how many
    // acknowledgements were lost.
    WaitUntil([&] { return readers->Received().size() >= kSwipes; }, 60000);
    EXPECT_EQ(AcknowledgedOf(*readers, burst), static_cast<std::size_t>(kSwipes))
        << readers->Errors();
}

TEST_F(SiteTest, PressingSearchListsEveryReaderOfTheSite) {
    site = StartSite({"--readers", "50"});
    auto form = StartConsole();
    // With the list empty beforehand, the rows counted below can only come from the search.
    ASSERT_EQ(ListedRowCount(*form), 0);

    QTest::mouseClick(form->controls().searchButton, Qt::LeftButton);
    // Both conditions are needed: the rows show that the console took the answers in, and the
    // site's own request line, which carries the answer count checked below, may come after them.
    ASSERT_TRUE(WaitUntil([&] {
        return ListedRowCount(*form) == 50 && Requests(*site, "a5").size() == 1;
    })) << ListedRowCount(*form)
        << " rows; " << site->Errors();

    const auto requests = Requests(*site, "a5");
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].value("from", ""), kConsoleAddress);
    EXPECT_EQ(requests[0].value("to", ""), "255.255.255.255");
    EXPECT_EQ(requests[0].value("answers", 0), 50);

    // Reader 1 is the site's first generated one: a cross-gateway model at 10.55.0.7.
    const auto rows = ListedRows(*form);
    std::set<QString> serials;
    int older = 0;
    for (const QStringList& row : rows) {
        // Fatal, because the checks below index columns up to 11 directly.
        ASSERT_EQ(row.size(), 12);
        serials.insert(row[10]);
        // A serial is four numbers padded to three digits with three hyphens between them, as in
        // 012-200-003-255: 4 x 3 + 3 = 15 characters.
        EXPECT_EQ(row[10].size(), 15) << row[10].toStdString();
        EXPECT_EQ(row[11].size(), 8) << "hh:mm:ss";
        // Column 5 is what tells the models apart here: it is blank for an older reader, whose
        // columns 3, 6 and 8 must then be empty too.
        if (row[5].trimmed().isEmpty()) {
            ++older;
            EXPECT_TRUE(row[3].isEmpty() && row[6].isEmpty() && row[8].isEmpty());
        } else {
            EXPECT_EQ(row[6].size(), 17) << row[6].toStdString();
        }
    }
    // Serials go into a set, so 50 distinct ones in 50 rows mean that no reader is listed twice
    // and none is missing.
    EXPECT_EQ(serials.size(), 50U);
    EXPECT_EQ(older, 16) << "every third generated reader is an older model";
    // Answers can be listed in any order, so the reader is looked up by its machine number, which
    // the list pads to five digits. The ASSERT must come before the iterator is dereferenced.
    const auto first = std::find_if(rows.begin(), rows.end(),
                                    [](const QStringList& row) { return row[0] == "00001"; });
    ASSERT_NE(first, rows.end());
    EXPECT_EQ((*first)[1], "010.055.000.007");
    EXPECT_EQ((*first)[2], "255.255.000.000");

    // A second search: every reader reports again and replaces its own row.
    QTest::mouseClick(form->controls().searchButton, Qt::LeftButton);
    // The list already has 50 rows, so its size cannot show that the second round is over; the
    // site's second request line does. The pause after it gives the console time to take in the
    // last answers, and any wrongly added rows would then be counted.
    ASSERT_TRUE(WaitUntil([&] { return Requests(*site, "a5").size() == 2; }));
    QTest::qWait(300);
    EXPECT_EQ(ListedRowCount(*form), 50);
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_TRUE(prompter.errors.empty());
}

TEST_F(SiteTest, TheGatewayRequestIsAnsweredByCrossGatewayReadersOnly) {
    site = StartSite({"--readers", "30"});
    auto form = StartConsole();
    QTest::mouseClick(form->controls().gatewaySearchButton, Qt::LeftButton);
    // The site prints its request line once all the answers are out, which may be after the
    // console has listed them.
    ASSERT_TRUE(WaitUntil([&] {
        return ListedRowCount(*form) == 20 && Requests(*site, "a6").size() == 1;
    })) << ListedRowCount(*form);
    // Every third of the 30 generated readers is an older model, which leaves 30 - 10 = 20 to
    // answer.
    EXPECT_EQ(Requests(*site, "a6")[0].value("answers", 0), 20);
    for (const QStringList& row : ListedRows(*form)) {
        EXPECT_FALSE(row[5].isEmpty()) << "an older model's row";
    }
}

TEST_F(SiteTest, AReaderSwitchedOnIsListedUnasked) {
    // The console has to be up before the site here: the reader announces itself without being
    // asked, and a report sent before the window listens would be lost.
    auto form = StartConsole();
    site = StartSite({"--reader",
                      "ip=10.55.0.9,machine=5,serial=12-200-3-255,model=old,host=10.55.0.1",
                      "--power-up"});
    ASSERT_TRUE(WaitUntil([&] { return ListedRowCount(*form) == 1; })) << site->Errors();
    const auto rows = ListedRows(*form);
    EXPECT_EQ(rows[0].mid(0, 11),
              (QStringList{"00005", "010.055.000.009", "255.255.255.000", "", "", "", "",
                           "010.055.000.001", "", "", "012-200-003-255"}));
}

TEST_F(SiteTest, ThreeThousandReadersAnsweringOneSearchAllAppear) {
    // As with the burst of swipes, this relies on the 4 MiB receive buffer that root is given.
    site = StartSite({"--readers", "3000"});
    auto form = StartConsole();
    ASSERT_GE(realEndpoint->ReceiveBufferBytes(), net::kWantedReceiveBuffer);

    QTest::mouseClick(form->controls().searchButton, Qt::LeftButton);
    // The outcome is not asserted here, so a shortfall is reported below as a row count together
    // with the site's errors.
    WaitUntil([&] { return ListedRowCount(*form) == 3000 && Requests(*site, "a5").size() == 1; },
              60000);
    EXPECT_EQ(ListedRowCount(*form), 3000) << site->Errors();
    ASSERT_EQ(Requests(*site, "a5").size(), 1U);
    EXPECT_EQ(Requests(*site, "a5")[0].value("answers", 0), 3000);
    EXPECT_TRUE(site->Errors().empty()) << site->Errors();

    std::set<QString> serials;
    for (const QStringList& row : ListedRows(*form)) {
        serials.insert(row[10]);
    }
    // The row count alone would miss one reader listed twice while another is absent; 3000
    // distinct serials rule that out.
    EXPECT_EQ(serials.size(), 3000U);
}

// The console's own port moved to 40000: readers are told at 40000 and answer there, while the
// clock report's acknowledgement still goes to the reader at 39169.
TEST_F(EndToEndTest, AfterAPortChangeCommandsGoToTheNewPortAndTheClockAckTo39169) {
    // Two children share the reader namespace on different ports, so the port at which a datagram
    // arrives is known from the child that printed it.
    SimPeer readers(readerNs, {"--port", "40000", "--to-port", "40000", "--linger", "-1"});
    SimPeer acks(readerNs, {"--linger", "-1"});  // the readers' own port 39169
    ASSERT_TRUE(readers.WaitListening()) << readers.Errors();
    ASSERT_TRUE(acks.WaitListening()) << acks.Errors();
    auto form = StartConsole();
    const ui::MainWindowControls& c = form->controls();

    c.hostPortEdit->setText("40000");
    QTest::mouseClick(c.changePortButton, Qt::LeftButton);
    // Fatal, since everything below is sent to and from port 40000 and would only time out if the
    // change had failed.
    ASSERT_EQ(prompter.messages, std::vector<QString>{ui::kPortChangedMessage});
    EXPECT_EQ(form->udpPort(), 40000);
    EXPECT_EQ(realEndpoint->BoundPort(), 40000);

    c.destinationOctets[0]->setText("10");
    c.destinationOctets[1]->setText("55");
    c.destinationOctets[2]->setText("0");
    c.destinationOctets[3]->setText("7");
    c.machineNumberEdit->setText("5");
    QTest::mouseClick(c.buzzerButton, Qt::LeftButton);
    QTest::mouseClick(c.readClockButton, Qt::LeftButton);
    // Waits for exactly two datagrams, one for each button, and the checks below rely on their
    // arriving in the order of the clicks.
    ASSERT_TRUE(WaitUntil([&] { return readers.Received().size() == 2; })) << readers.Errors();
    for (const json& d : readers.Received()) {
        EXPECT_EQ(d.value("from", ""), kConsoleAddress);
        EXPECT_EQ(d.value("port", 0), 40000) << "sent from the new port";
        EXPECT_EQ(d.value("to", ""), "10.55.0.7");
    }
    // The machine number follows the command byte with its low byte first: 5 appears as 05 00,
    // both here after 96 and in the clock query after d2.
    EXPECT_EQ(readers.Received()[0].value("hex", ""), "96050000");
    EXPECT_EQ(readers.Received()[1].value("hex", ""), "d20500");

    // The reader answers the query at the console's new port.
    const std::string clock =
        "f80a37000705000900"
        "1e2d0c1f0c0419";
    readers.Send("from=10.55.0.7 to=10.55.0.1:40000 " + clock);
    ASSERT_TRUE(WaitUntil([&] {
        return acks.CountHex(
                   "690a370007050009"
                   "00") == 1;
    })) << acks.Errors();
    EXPECT_EQ(acks.Received()[0].value("to", ""), "10.55.0.7");
    // This is the port the datagram was sent from: the acknowledgement leaves the console's new
    // port even though it goes to 39169.
    EXPECT_EQ(acks.Received()[0].value("port", 0), 40000);
    EXPECT_EQ(ClockEditsText(c), "25|12|31|12|45|30");
    // Checked only after the acknowledgement has turned up at 39169, so a zero here does not
    // merely mean that it is still on its way.
    EXPECT_EQ(readers.CountHex("690a37000705000900"), 0u) << "no acknowledgement at 40000";
}

TEST_F(EndToEndTest, APortHeldByAnotherProgramIsRefusedAndUdpPortKeepsItsValue) {
    // Only 40001 is taken, so the window starts normally on 39169 and meets the conflict at the
    // change.
    SimPeer holder("", {"--port", "40001", "--linger", "-1"});
    ASSERT_TRUE(holder.WaitListening()) << holder.Errors();
    auto form = StartConsole();
    const ui::MainWindowControls& c = form->controls();
    c.hostPortEdit->setText("40001");
    QTest::mouseClick(c.changePortButton, Qt::LeftButton);
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0],
              QStringLiteral("读卡器专用UDP协议端口[40001]已被其他程序占用，请尝试其他端口！"));
    EXPECT_EQ(form->udpPort(), 39169);
    // The refused number stays in the box, selected, so typing the next attempt replaces it.
    EXPECT_EQ(c.hostPortEdit->selectedText(), "40001");
}

// The addressing line set to reader 3 at 10.55.0.7.
void AddressReader3(const ui::MainWindowControls& c) {
    // Only the first element names std::pair; the other braces take the type deduced from it, so
    // every row must hold the same kinds of pointer as the first.
    for (auto [edit, text] : {std::pair{c.destinationOctets[0], "10"},
                              {c.destinationOctets[1], "55"},
                              {c.destinationOctets[2], "0"},
                              {c.destinationOctets[3], "7"},
                              {c.machineNumberEdit, "3"}}) {
        edit->setText(text);
    }
}

// A reader is told a text, a sound, a relay and a time, and its clock is read back into the
// window: what the window sends is what the reader shows.
TEST_F(SiteTest, AVirtualReaderShowsWhatTheWindowToldItAndItsClockFillsTheEdits) {
    // The write guard 13579BDF has to equal the bytes 13 57 9B DF in SiteKeys, which the window is
    // started with. The second reader is there to show that commands addressed to the first do not
    // reach it.
    site = StartSite({"--reader", "ip=10.55.0.7,machine=3,serial=1-2-3-4,display=4", "--reader",
                      "ip=10.55.0.8,machine=4,serial=1-2-3-5", "--write-guard", "13579BDF",
                      "--frozen-clock"});
    auto form = StartConsole(SiteKeys());
    const ui::MainWindowControls& c = form->controls();
    AddressReader3(c);

    c.displayTextEdit->setText(QStringLiteral("请刷卡"));
    c.displaySoundCombo->setCurrentIndex(2);
    QTest::mouseClick(c.fourLineTextButton, Qt::LeftButton);
    c.relayCombo->setCurrentIndex(5);
    c.relayTimeEdit->setText("65535");
    QTest::mouseClick(c.relayOnButton, Qt::LeftButton);
    SetClockEdits(c, {"26", "12", "22", "08", "30", "00"});
    QTest::mouseClick(c.setClockButton, Qt::LeftButton);
    // Only the last of the three commands is waited for. The text and relay lines are read
    // straight afterwards, which relies on the reader handling the commands in the order they were
    // sent.
    ASSERT_TRUE(WaitUntil([&] { return ReaderLines(*site, "set-clock").size() == 1; }))
        << site->Errors();

    const auto shown = ReaderLines(*site, "show-text");
    ASSERT_EQ(shown.size(), 1u) << "the other reader has its own address";
    EXPECT_EQ(shown[0].value("reader", ""), "001-002-003-004");
    // The three Chinese characters take two places each in the 72-place text, so 72 - 6 = 66
    // spaces fill the rest.
    EXPECT_EQ(shown[0]["display"].value("text", ""), "请刷卡" + std::string(72 - 6, ' '));
    EXPECT_EQ(shown[0]["display"].value("sound", -1), 2);
    const auto relays = ReaderLines(*site, "relay");
    ASSERT_EQ(relays.size(), 1u);
    // nlohmann::json keeps object keys sorted, so the dump has a fixed order and can be compared
    // as text. Combo index 5 comes out as relay 5, and 65535 is the largest time that 16 bits
    // hold.
    EXPECT_EQ(relays[0]["relays"].dump(), R"([{"open":true,"relay":5,"time":65535}])");
    EXPECT_FALSE(ReaderLines(*site, "set-clock")[0].contains("ignored"))
        << ReaderLines(*site, "set-clock")[0].dump();

    // The boxes still hold the values just sent, so they are overwritten first; otherwise the
    // read-back would pass without any answer from the reader.
    SetClockEdits(c, {"00", "00", "00", "00", "00", "00"});
    QTest::mouseClick(c.readClockButton, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return c.clockEdits[2]->text() == "22"; })) << site->Errors();
    // The values come back as plain numbers: 08 was typed and 8 is shown, 00 was typed and 0 is
    // shown.
    EXPECT_EQ(ClockEditsText(c), "26|12|22|8|30|0");
    // The reader's clock report is acknowledged to it at 39169.
    ASSERT_TRUE(WaitUntil([&] {
        for (const json& d : site->Received()) {
            if (d.value("hex", "").rfind("690a370007", 0) == 0 &&
                d.value("to", "") == "10.55.0.7") {
                return true;
            }
        }
        return false;
    }));
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_TRUE(prompter.errors.empty());
}

// The card panel against a virtual T5577 card lying on reader 3 at 10.55.0.7.
class CardSiteTest : public SiteTest {
protected:
    // `card` is appended to the reader's comma-separated options, so it has to start with a key of
    // its own and may bring more, such as card-config and card-password.
    std::unique_ptr<ui::MainWindow> StartPanel(const std::string& card) {
        site = StartSite({"--reader",
                          QString::fromStdString("ip=10.55.0.7,machine=3,serial=1-2-3-4," + card),
                          "--write-guard", "13579BDF"});
        auto form = StartConsole(SiteKeys());
        const ui::MainWindowControls& c = form->controls();
        AddressReader3(c);
        return form;
    }

    // Clicks and waits for the box the reader's result raises.
    std::string ClickAndAwaitBox(QPushButton* button) {
        // Without this, a box from an earlier click would satisfy the wait at once and be returned
        // as this click's result.
        prompter.messages.clear();
        QTest::mouseClick(button, Qt::LeftButton);
        if (!WaitUntil([&] { return !prompter.messages.empty(); })) {
            // Returned instead of failing here, so the caller's comparison fails and prints the
            // site's errors in its message.
            return "no box; site: " + site->Errors();
        }
        return prompter.messages.front().toStdString();
    }
};

TEST_F(CardSiteTest, BlocksWrittenToAT5577AreReadBackIntoTheReportLine) {
    // The page 1 data is four blocks of eight digits. Its first 16 digits are 0000 followed by the
    // card number A1B2C3D4E5F6 that the report line shows.
    auto form = StartPanel("card=t5577,card-page1=0000A1B2C3D4E5F61111111122222222");
    const ui::MainWindowControls& c = form->controls();
    for (QCheckBox* block : {c.card.page0Blocks[1], c.card.page0Blocks[2], c.card.page0Blocks[3]}) {
        block->setChecked(true);
    }
    // Three blocks of 4 bytes take 24 digits, but 28 are given. The trailing 4444 has no block to
    // go to and does not appear in the data read back.
    c.card.dataMemo->setPlainText("1111111122222222333333334444");
    EXPECT_EQ(ClickAndAwaitBox(c.card.writeButton), "写卡成功！");

    c.card.page1Blocks[0]->setChecked(true);  // page 1 block 1 as well
    QTest::mouseClick(c.card.readButton, Qt::LeftButton);
    // The three page 0 boxes are still checked, so the read returns four blocks: 11111111,
    // 22222222 and 33333333 as written, then 0000A1B2 from page 1.
    ASSERT_TRUE(WaitUntil([&] { return c.card.reportMemo->toPlainText().contains("卡数据"); }))
        << site->Errors();
    EXPECT_EQ(c.card.reportMemo->toPlainText().toStdString(),
              "接收：读卡器IP地址[10.55.0.7],机号[3],卡无线转输分频比[32],卡号[A1B2C3D4E5F6],"
              "卡数据[1111111122222222333333330000A1B2]");
    EXPECT_TRUE(prompter.errors.empty());
}

TEST_F(CardSiteTest, ACardInPasswordModeRefusesAWriteWithoutItsPassword) {
    auto form = StartPanel("card=t5577,card-config=000880F8,card-password=2468ACE0");
    const ui::MainWindowControls& c = form->controls();
    c.card.page0Blocks[1]->setChecked(true);
    // The refusal comes first, with the password box unchecked; the same block is then written
    // with the password, so the password is the only difference between the two attempts.
    EXPECT_EQ(ClickAndAwaitBox(c.card.writeButton), "此卡写卡时需要密码，请重新操作！");

    // click() goes the way of a user's press and emits clicked, which setChecked does not.
    c.card.withPasswordBox->click();
    c.card.passwordEdit->setText("2468ACE0");
    EXPECT_EQ(ClickAndAwaitBox(c.card.writeButton), "写卡成功！");
}

TEST_F(CardSiteTest, AReadRestrictedToAnotherCardNumberFindsNoCard) {
    auto form = StartPanel("card=t5577");
    const ui::MainWindowControls& c = form->controls();
    c.card.page0Blocks[1]->setChecked(true);
    c.card.onlyCardBox->click();
    c.card.cardNumberEdit->setText("FFFFFFFFFFFF");
    // Puts something in the memo, so that finding it empty afterwards proves the read cleared it.
    c.card.reportMemo->setPlainText("earlier");
    EXPECT_EQ(ClickAndAwaitBox(c.card.readButton), "卡不在感应区或密码错！！！");
    EXPECT_TRUE(c.card.reportMemo->toPlainText().isEmpty())
        << "emptied by the read, left by the result";
}

// The panel's other buttons on one card: the reader's block setting through the dialog, the
// configuration block with an initial password, then the card password changed with it.
TEST_F(CardSiteTest, BlockSettingConfigurationAndPasswordChangeOnAVirtualCard) {
    auto form = StartPanel("card=t5577");
    const ui::MainWindowControls& c = form->controls();
    ClickAnswering<ui::BlockChoiceDialog>(c.card.blockSettingButton,
                                          [](const ui::BlockChoiceControls& d) {
                                              d.page1Blocks[0]->setChecked(true);
                                              d.page1Blocks[1]->setChecked(true);
                                              d.okButton->click();
                                          });
    // This result appears in the status label and not in a box, so ClickAndAwaitBox would time out
    // here.
    ASSERT_TRUE(WaitUntil([&] {
        return c.card.statusLabel->text() == QStringLiteral("设定成功！");
    })) << c.card.statusLabel->text().toStdString()
        << site->Errors();

    // Password mode on (0x10 in block 0's last byte), with 2468ACE0 as the card's password.
    c.card.configurationEdit->setText("000880F8");
    c.card.initialPasswordBox->click();
    c.card.initialPasswordEdit->setText("2468ACE0");
    // The answer must be queued before the click, because the question is asked while the window
    // handles it.
    prompter.answers.push_back(true);  // the password mode goes on: Yes to the question first
    EXPECT_EQ(ClickAndAwaitBox(c.card.writeConfigurationButton), "写配值块成功！");
    EXPECT_EQ(prompter.confirmations.size(), 1u);

    c.card.oldPasswordEdit->setText("2468ACE0");
    c.card.newPasswordEdit->setText("12579BDF");
    EXPECT_EQ(ClickAndAwaitBox(c.card.changePasswordButton), "修改密码成功！");
    // The edits are unchanged, so the second press offers 2468ACE0 again while the card already
    // holds 12579BDF.
    EXPECT_EQ(ClickAndAwaitBox(c.card.changePasswordButton), "卡不在感应区或密码错！！！")
        << "the old password is no longer the card's";

    const auto changed = ReaderLines(*site, "change-card-password");
    // The refused attempt is logged by the reader as well, hence two lines; the first belongs to
    // the change that worked.
    ASSERT_EQ(changed.size(), 2u);
    // A T5577 keeps its password in block 7 of page 0, so the new one must be found there.
    EXPECT_EQ(changed[0]["card"]["page0"][7], "12579bdf");
    EXPECT_TRUE(prompter.errors.empty());
}

// Network settings against a site of eight cross-gateway readers (machine numbers 1 to 8,
// 10.55.0.7 on): the console searches, changes them, and searches again.
class NetParamsSiteTest : public SiteTest {
protected:
    std::unique_ptr<ui::MainWindow> SearchedSite(const char* model = "gateway") {
        site = StartSite({"--readers", "8", "--model", model, "--write-guard", "13579BDF"});
        auto form = StartConsole(SiteKeys());
        // This is the site's first search request, so a test that searches again has to pass 2:
        // Search compares against all requests since the site started.
        SearchAll(*form, 1);
        return form;
    }

    // Searches and takes in the whole burst.
    void SearchAll(ui::MainWindow& form, std::size_t nth) {
        // On a second search the eight rows are already listed, so only the request count marks
        // the new round. The rows may still be the old ones when Search returns, and the pause
        // covers that.
        Search(form, nth, 8);
        QTest::qWait(200);  // the last answers of the burst
    }
};

TEST_F(NetParamsSiteTest, AReaderGivenANewAddressThroughTheCrossGatewayDialogReportsFromIt) {
    auto form = SearchedSite();
    // RowWith returns a pointer into this vector, so it needs a name and must outlive the pointer;
    // a temporary from ListedRows would leave it dangling.
    const auto before = ListedRows(*form);
    const QStringList* three = RowWith(before, 0, "00003");
    ASSERT_NE(three, nullptr);
    // The serial is the one thing the change leaves alone, so it identifies the reader both for
    // the selection and in the second search.
    const std::string serial = (*three)[10].toStdString();
    form->controls().readerRows->select(form->readers().Find(serial));

    // Only the last octet and the machine number are typed. The other octets must come from the
    // selected reader's row, or the address would not end up as 10.55.0.77.
    ClickAnswering<ui::CrossGatewaySettingsDialog>(form->controls().changeSettingsButton,
                                                   [](const ui::CrossGatewaySettingsControls& d) {
                                                       d.readerIpOctets[3]->setText("77");
                                                       d.machineNumberEdit->setText("33");
                                                       d.okButton->click();
                                                   });
    EXPECT_TRUE(prompter.messages.empty()) << prompter.messages.front().toStdString();
    // The second search has to wait until the reader has taken the new settings, or it could still
    // answer with the old ones.
    ASSERT_TRUE(WaitUntil([&] { return !ReaderLines(*site, "set-net-params").empty(); }))
        << site->Errors();

    SearchAll(*form, 2);
    const auto after = ListedRows(*form);
    const QStringList* changed = RowWith(after, 0, "00033");
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ((*changed)[1], "010.055.000.077");
    EXPECT_EQ((*changed)[10].toStdString(), serial);
    // The changed reader takes over its old row; a leftover 00003 would mean it is listed twice.
    EXPECT_EQ(RowWith(after, 0, "00003"), nullptr);
    EXPECT_EQ(form->controls().displayTextLabel->text(), ui::kNetParamsSentNotice);
}

TEST_F(NetParamsSiteTest, ABatchTargetHostChangesOnlyTheReadersInRange) {
    auto form = SearchedSite();
    ClickAnswering<ui::CrossGatewayTargetHostDialog>(form->controls().crossGatewayHostsButton,
                                                     [](const ui::TargetHostRangeControls& d) {
                                                         d.firstMachineNumberEdit->setText("1");
                                                         d.lastMachineNumberEdit->setText("5");
                                                         FillHost(d, {"10", "55", "0", "200"});
                                                         d.okButton->click();
                                                     });
    ASSERT_TRUE(WaitUntil([&] { return ReaderLines(*site, "set-target-host-range").size() == 5; }))
        << site->Errors();

    SearchAll(*form, 2);
    const auto rows = ListedRows(*form);
    ASSERT_EQ(rows.size(), 8u);
    for (const QStringList& row : rows) {
        const int machine = row[0].toInt();
        EXPECT_EQ(row[7], machine <= 5 ? "010.055.000.200" : "010.055.000.001")
            << row[0].toStdString();
    }
    EXPECT_EQ(form->controls().displayTextLabel->text(), ui::kTargetHostSentNotice);
}

TEST_F(NetParamsSiteTest, AnOldModelGivenANewAddressThroughTheOldModelDialogReportsFromIt) {
    auto form = SearchedSite("old");
    const auto before = ListedRows(*form);
    const QStringList* two = RowWith(before, 0, "00002");
    ASSERT_NE(two, nullptr);
    const std::string serial = (*two)[10].toStdString();
    form->controls().readerRows->select(form->readers().Find(serial));
    // The same button serves both models, and the selected row decides which dialog opens.
    // ClickAnswering casts to the named type without a check, so an old model's row must be
    // selected before this click.
    ClickAnswering<ui::OldModelSettingsDialog>(form->controls().changeSettingsButton,
                                               [](const ui::OldModelSettingsControls& d) {
                                                   d.readerIpOctets[3]->setText("99");
                                                   d.okButton->click();
                                               });
    ASSERT_TRUE(WaitUntil([&] { return !ReaderLines(*site, "set-net-params-old").empty(); }))
        << site->Errors();

    SearchAll(*form, 2);
    const auto after = ListedRows(*form);
    // The machine number was not changed, so the reader is still found as 00002, and the serial
    // check confirms that it is the same one.
    const QStringList* changed = RowWith(after, 0, "00002");
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ((*changed)[1], "010.055.000.099");
    EXPECT_EQ((*changed)[10].toStdString(), serial);
}

}  // namespace
}  // namespace t55
