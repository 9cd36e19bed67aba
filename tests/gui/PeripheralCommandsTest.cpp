// The main window's reader commands: buzzer, relays, display texts, standby texts, clock and
// administrator password, and the change of the console's own port, over a recording endpoint.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QLineEdit>
#include <QPushButton>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "GuiDoubles.h"
#include "core/HexText.h"
#include "protocol/GbkText.h"
#include "ui/MainWindow.h"

namespace t55::ui {
namespace {

using t55::testing::RecordingEndpoint;
using t55::testing::RecordingPrompter;
using t55::testing::SentDatagram;
using t55::testing::ShownRecordedWindow;
using Bytes = std::vector<std::uint8_t>;

// The site's own key, not the default, so that a test sees where the guard comes from.
settings::KeySettings SiteKeys() {
    // The four bytes come back as 13579bdf at the end of the store, set-clock and password
    // commands; the second text is what the password edit holds at start.
    return settings::KeySettings{{0x13, 0x57, 0x9B, 0xDF}, "135790", "5A3C9E71"};
}

// Gives two lower-case digits for each byte with nothing between them, so expected datagrams can
// be written as plain literals and joined with +.
std::string Hex(const Bytes& bytes) {
    return core::BytesToHex(bytes);
}

// Padding for the fixed-width text fields. The count is in bytes, so Spaces(38) is 76 characters
// of hex.
std::string Spaces(std::size_t count) {
    return Hex(Bytes(count, ' '));
}

// In GBK a Chinese character takes two bytes and an ASCII one a single byte. The lengths
// subtracted in the tests are therefore byte lengths: seven characters, "IC" and three more
// characters make 14 + 2 + 6 = 22.
std::string GbkHex(const char* text) {
    return Hex(protocol::ToGbk(text));
}

// Used for failure messages; the test for an empty list keeps front() from being called on an
// empty vector.
std::string First(const std::vector<QString>& texts) {
    return texts.empty() ? std::string() : texts.front().toStdString();
}

// Holds one shown window per test, with the log of what its endpoint sends and the prompter that
// records its boxes. The log and the prompter are declared before the window, so they are
// destroyed after it.
class PeripheralCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Also sets the endpoint pointer, which tests use to feed reports in and to choose the
        // result of an open.
        form = ShownRecordedWindow(log, prompter, &endpoint, SiteKeys());
        // A fatal failure here keeps the test body from running on a window that did not start.
        ASSERT_FALSE(form->startupFailed());
        // Whatever the start may have sent must not count as a test's own datagram.
        log.sent.clear();
    }

    const MainWindowControls& c() const { return form->controls(); }

    // Clicks and returns the one datagram sent, failing when there is not exactly one.
    SentDatagram ClickAndTakeOne(QPushButton* button) {
        // Only the sent datagrams are cleared. Messages and errors are kept on purpose of the
        // checks below: a box left over from an earlier step fails the next call, so a test that
        // expects one must clear it first.
        log.sent.clear();
        button->click();
        EXPECT_EQ(log.sent.size(), 1u) << button->objectName().toStdString();
        EXPECT_TRUE(prompter.messages.empty()) << First(prompter.messages);
        EXPECT_TRUE(prompter.errors.empty()) << First(prompter.errors);
        // The checks above do not stop the test, so an empty log has to yield an empty datagram
        // instead of a call to front().
        return log.sent.empty() ? SentDatagram{} : log.sent.front();
    }

    RecordingEndpoint::Log log;
    RecordingPrompter prompter;
    // Not owned here; it points to the endpoint of the window created last, so a test that opens a
    // second window loses the way to the first one's endpoint.
    RecordingEndpoint* endpoint = nullptr;
    std::unique_ptr<MainWindow> form;
};

// Every command with the window's start texts, to the address of the octet edits at UdpPort.
TEST_F(PeripheralCommandsTest, EachButtonSendsItsCommandFromTheStartTexts) {
    // Seventeen characters, 34 bytes: exactly the two-line field, so that command needs no
    // padding, while the four-line field of 72 bytes takes 38 spaces more.
    const std::string sample = GbkHex("欢迎使用以太网读卡器请刷卡谢谢合作");
    const std::string powerOn = GbkHex("欢迎使用以太网IC读卡器");
    const std::string standby2 = GbkHex("请刷卡......");
    // This text brings its own spaces between and after its parts, and the guard follows it
    // directly, without padding.
    const std::string standby4 = GbkHex("请刷卡...         请刷卡......      ");
    const std::string guard = "13579bdf";
    struct Case {
        QPushButton* button;
        std::string hex;
    };
    // Each datagram starts with its command byte and the machine number in two bytes, here zero.
    // The relay commands end in the time, low byte first: 2c01 is 0x012C, or 300. The clock
    // command carries six zero values, whose check byte is zero too.
    const Case cases[] = {
        {c().buzzerButton, "96000000"},
        {c().relayOnButton, "780000f12c01"},  // relay 1, the relay the field shows at start
        {c().relayOffButton, "780000e12c01"},
        {c().twoLineTextButton, "5a00000014" + sample},
        {c().fourLineTextButton, "5a00000014" + sample + Spaces(38)},
        {c().legacyFourLineTextButton, "4b00000014" + sample + Spaces(38)},
        {c().storeTwoLineButton,
         "1e000000" + powerOn + Spaces(34 - 22) + standby2 + Spaces(34 - 12) + guard},
        {c().storeFourLineButton, "1e000001" + powerOn + Spaces(72 - 22) + standby4 + guard},
        {c().readClockButton, "d20000"},
        {c().setClockButton, "c3000000000000000000" + guard},
        {c().adminPasswordButton,
         "0f0000135790" + Hex({0x13 ^ 0x57 ^ 0x90}) + guard},  // the site's text
    };
    // One window serves all the cases, since a click leaves its edits as they were; the button's
    // name in each message tells which command differs.
    for (const Case& k : cases) {
        const SentDatagram sent = ClickAndTakeOne(k.button);
        EXPECT_EQ(Hex(sent.bytes), k.hex) << k.button->objectName().toStdString();
        EXPECT_EQ(sent.address, "192.168.1.218") << k.button->objectName().toStdString();
        EXPECT_EQ(sent.port, 39169) << k.button->objectName().toStdString();
    }
}

TEST_F(PeripheralCommandsTest, BroadcastBoxSendsEverythingButTheClockQueryTo255) {
    c().broadcastBox->setChecked(true);
    c().destinationOctets[0]->setText("10");
    for (QPushButton* button :
         {c().buzzerButton, c().relayOnButton, c().relayOffButton, c().twoLineTextButton,
          c().fourLineTextButton, c().legacyFourLineTextButton, c().storeTwoLineButton,
          c().storeFourLineButton, c().setClockButton, c().adminPasswordButton}) {
        EXPECT_EQ(ClickAndTakeOne(button).address, "255.255.255.255")
            << button->objectName().toStdString();
    }
    // The box is still checked here, so this shows that the query goes to a single reader even
    // then.
    EXPECT_EQ(ClickAndTakeOne(c().readClockButton).address, "10.168.1.218");
}

TEST_F(PeripheralCommandsTest, ListChoicesGiveTheirNumbersAndTypedTextsNone) {
    c().machineNumberEdit->setText("513");  // 0x0201
    // The list position is the sound number sent: 11 becomes 0b. The machine number before it goes
    // low byte first, so 0x0201 reads 0102.
    c().buzzerSoundCombo->setCurrentIndex(11);
    EXPECT_EQ(Hex(ClickAndTakeOne(c().buzzerButton).bytes), "9601020b");
    // The list was at 11 before this, so ff shows that a typed text replaces the earlier choice
    // instead of leaving its number in force.
    c().buzzerSoundCombo->setEditText("随便");
    EXPECT_EQ(Hex(ClickAndTakeOne(c().buzzerButton).bytes), "960102ff");

    // The relay number is added to a base, f0 for on and e0 for off: position 8 gives f8, and
    // position 0 gives e0.
    c().relayCombo->setCurrentIndex(8);
    EXPECT_EQ(Hex(ClickAndTakeOne(c().relayOnButton).bytes), "780102f82c01");
    c().relayCombo->setCurrentIndex(0);
    EXPECT_EQ(Hex(ClickAndTakeOne(c().relayOffButton).bytes), "780102e02c01");
    // The digit in the text is not read as a relay number: a text outside the list leaves the base
    // f0 alone.
    c().relayCombo->setEditText("9号继电器");
    EXPECT_EQ(Hex(ClickAndTakeOne(c().relayOnButton).bytes), "780102f02c01");
    // The largest time that is accepted, ffff in the datagram. The relay list still holds the
    // typed text, so the off command carries its bare base e0.
    c().relayTimeEdit->setText("65535");
    EXPECT_EQ(Hex(ClickAndTakeOne(c().relayOffButton).bytes), "780102e0ffff");

    // Position 3 travels as 03 in front of the 14, and an empty text still fills the whole field
    // with 34 spaces.
    c().displaySoundCombo->setCurrentIndex(3);
    c().displayTextEdit->setText("");
    EXPECT_EQ(Hex(ClickAndTakeOne(c().twoLineTextButton).bytes), "5a01020314" + Spaces(34));
    c().displaySoundBox->setChecked(false);  // no sound, whatever the list shows
    EXPECT_EQ(Hex(ClickAndTakeOne(c().fourLineTextButton).bytes), "5a0102ff14" + Spaces(72));
}

TEST_F(PeripheralCommandsTest, ATextCutInsideAChineseCharacterKeepsItsFirstByte) {
    // The leading letter makes the text 1 + 34 = 35 bytes, one too many, so the cut falls between
    // the two bytes of the last character.
    c().displayTextEdit->setText("a欢迎使用以太网读卡器请刷卡谢谢合作");
    const Bytes sent = ClickAndTakeOne(c().twoLineTextButton).bytes;
    // Five bytes of header and 34 of text; the iterators below rely on this length, so a wrong one
    // must stop the test.
    ASSERT_EQ(sent.size(), 39u);
    const Bytes text(sent.begin() + 5, sent.end());
    const Bytes gbk = protocol::ToGbk("a欢迎使用以太网读卡器请刷卡谢谢合作");
    // The expected text is a plain cut of the GBK bytes. Dropping the half character or putting a
    // space in its place would fail here.
    EXPECT_EQ(text, Bytes(gbk.begin(), gbk.begin() + 34));
}

TEST_F(PeripheralCommandsTest, FailedChecksShowTheirBoxMarkTheEditAndSendNothing) {
    // Each case runs in a window of its own, so the button and the edit are given as ways to find
    // them in that window's controls, not as pointers fixed in advance.
    struct Case {
        const char* name;
        std::function<void(const MainWindowControls&)> arrange;
        QPushButton* MainWindowControls::*button;
        const char* message;
        QLineEdit* (*edit)(const MainWindowControls&);
        // Text and selection are stated apart because they differ by case: a wrong number stays
        // and is selected whole, while a password that is too short stays without a selection.
        QString textAfter;
        QString selectedAfter;
    };
    const Case cases[] = {
        {"relay time before machine number",
         [](const MainWindowControls& k) {
             // Both edits are wrong, so the message tells which check runs first. The single space
             // counts as empty, and the edit is left with no text at all.
             k.relayTimeEdit->setText(" ");
             k.machineNumberEdit->setText("");
         },
         &MainWindowControls::relayOnButton, "时间长输入框不能为空",
         [](const MainWindowControls& k) { return k.relayTimeEdit; }, "", ""},
        {"relay time above 65535",
         [](const MainWindowControls& k) { k.relayTimeEdit->setText("65536"); },
         &MainWindowControls::relayOffButton, "时间长输入不能大于65535，为65535是表示久永",
         [](const MainWindowControls& k) { return k.relayTimeEdit; }, "65536", "65536"},
        {"machine number", [](const MainWindowControls& k) { k.machineNumberEdit->setText("1a"); },
         &MainWindowControls::buzzerButton, "机号必须为数字",
         [](const MainWindowControls& k) { return k.machineNumberEdit; }, "1a", "1a"},
        {"octets also when broadcasting",
         [](const MainWindowControls& k) {
             // The octets are not needed for a broadcast, yet a wrong one still stops the command.
             k.broadcastBox->setChecked(true);
             k.destinationOctets[2]->setText("256");
         },
         &MainWindowControls::storeTwoLineButton, "输入不能大于255",
         [](const MainWindowControls& k) { return k.destinationOctets[2]; }, "256", "256"},
        {"octets before the password length",
         [](const MainWindowControls& k) {
             // Again two faults at once: the message about the octet shows that the address is
             // checked before the password's length.
             k.destinationOctets[3]->setText("");
             k.adminPasswordEdit->setText("12345");
         },
         &MainWindowControls::adminPasswordButton, "输入不能为空",
         [](const MainWindowControls& k) { return k.destinationOctets[3]; }, "", ""},
        {"password shorter than six",
         [](const MainWindowControls& k) { k.adminPasswordEdit->setText("12345"); },
         &MainWindowControls::adminPasswordButton, "密码长度不足6位",
         [](const MainWindowControls& k) { return k.adminPasswordEdit; }, "12345", ""},
        {"clock query checks the octets",
         [](const MainWindowControls& k) { k.destinationOctets[1]->setText("a"); },
         &MainWindowControls::readClockButton, "输入必须为数字",
         [](const MainWindowControls& k) { return k.destinationOctets[1]; }, "a", "a"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A fresh window undoes what the previous case arranged. It shares the log and the
        // prompter with the fixture's own window, hence the clearing before the click.
        auto window = ShownRecordedWindow(log, prompter, &endpoint, SiteKeys());
        const MainWindowControls& controls = window->controls();
        k.arrange(controls);
        log.sent.clear();
        prompter.messages.clear();
        (controls.*k.button)->click();
        EXPECT_TRUE(log.sent.empty());
        // Fatal, since the next line reads the first message; it ends the whole test, so the cases
        // after a failing one do not run.
        ASSERT_EQ(prompter.messages.size(), 1u);
        EXPECT_EQ(prompter.messages[0], QString::fromUtf8(k.message));
        QLineEdit* edit = k.edit(controls);
        EXPECT_EQ(edit->text(), k.textAfter);
        EXPECT_EQ(edit->selectedText(), k.selectedAfter);
        EXPECT_TRUE(edit->hasFocus());
    }
}

TEST_F(PeripheralCommandsTest, ClockEditsAreSentAsTheirValuesLowEightBitsWithTheirCheckByte) {
    // In the order of the edits: year, month, day, hour, minute, second.
    QLineEdit* const edits[] = {c().clockEdits[0], c().clockEdits[1], c().clockEdits[2],
                                c().clockEdits[3], c().clockEdits[4], c().clockEdits[5]};
    const char* texts[] = {"17", "11", "20", "08", "30", "00"};
    for (int i = 0; i < 6; ++i) {
        edits[i]->setText(texts[i]);
    }
    // The values go out in reverse, from second to year, as plain binary: 30 is 1e and 17 is 11.
    // The check byte is their exclusive or: 00 ^ 1e ^ 08 ^ 14 ^ 0b ^ 11 = 18. The guard is not
    // part of it.
    EXPECT_EQ(Hex(ClickAndTakeOne(c().setClockButton).bytes), "c30000001e08140b111813579bdf");
    c().clockEdits[0]->setText("2024");
    const Bytes sent = ClickAndTakeOne(c().setClockButton).bytes;
    // 2024 is 0x7E8, of which only E8 is sent. Byte 8 is the year: one command byte, two of
    // machine number, then five values before it.
    EXPECT_EQ(sent[8], 0xE8);
    // The check byte is built from the shortened year, not from the number typed.
    EXPECT_EQ(sent[9], 0x00 ^ 0x1E ^ 0x08 ^ 0x14 ^ 0x0B ^ 0xE8);

    // No check runs on the clock edits: a text that is no number ends in the error display.
    c().clockEdits[2]->setText("2O");
    log.sent.clear();
    // Clicked directly, because ClickAndTakeOne would demand a datagram and an empty error list.
    c().setClockButton->click();
    EXPECT_TRUE(log.sent.empty());
    EXPECT_EQ(prompter.errors.size(), 1u);
}

TEST_F(PeripheralCommandsTest, PasswordPairsThatAreNoHexadecimalDigitsEndInTheErrorDisplay) {
    // Six characters, so the length check passes; the pairs are 12, G4 and 56, and the second
    // cannot become a byte.
    c().adminPasswordEdit->setText("12G456");
    c().adminPasswordButton->click();
    EXPECT_TRUE(log.sent.empty());
    EXPECT_EQ(prompter.errors.size(), 1u);
    // The failure must reach the operator as an error, not as one of the message boxes that the
    // checks on edits show.
    EXPECT_TRUE(prompter.messages.empty());
}

TEST_F(PeripheralCommandsTest, PcTimeButtonWritesTwoDigitsEachAndSendsNothing) {
    // A fixed moment whose parts, the year aside, are all below ten, so a missing leading zero
    // would show.
    const std::array<QString, 6> texts = pcClockTexts(QDateTime(QDate(2031, 2, 3), QTime(4, 5, 6)));
    EXPECT_EQ(texts, (std::array<QString, 6>{"31", "02", "03", "04", "05", "06"}));

    // The clock may tick over during the click, so the time is taken on both sides of it and
    // either one may match.
    const QDateTime before = QDateTime::currentDateTime();
    c().computerTimeButton->click();
    const QDateTime after = QDateTime::currentDateTime();
    EXPECT_TRUE(log.sent.empty());
    const QString shown = c().clockEdits[0]->text() + c().clockEdits[1]->text() +
                          c().clockEdits[2]->text() + c().clockEdits[3]->text() +
                          c().clockEdits[4]->text() + c().clockEdits[5]->text();
    // The same six fields in the order of the edits, so their joined texts can be compared as one
    // string.
    const auto format = [](const QDateTime& t) { return t.toString("yyMMddHHmmss"); };
    EXPECT_TRUE(shown == format(before) || shown == format(after)) << shown.toStdString();
}

TEST_F(PeripheralCommandsTest, ClockReportFillsTheEditsAndIsAcknowledgedAt39169AfterAPortChange) {
    c().hostPortEdit->setText("40000");
    c().changePortButton->click();
    // The rest of the test means nothing unless the console's port really differs from 39169.
    ASSERT_EQ(form->udpPort(), 40000);
    // Drops the box that announced the port change; the ClickAndTakeOne at the end would fail on
    // it.
    prompter.messages.clear();
    log.sent.clear();

    // From 10.0.0.9, machine 7, sequence 0x0102: 23:59:05 on the 31st of December '26.
    const Bytes report{0xF8, 10, 0, 0, 9, 7, 0, 0x02, 0x01, 5, 59, 23, 31, 12, 4, 26};
    // Address, machine number and sequence follow the first byte, both numbers low byte first;
    // then come second, minute, hour, day and month. The 4 before the year reaches none of the
    // edits.
    endpoint->Receive(report);
    EXPECT_EQ(c().clockEdits[0]->text(), "26");
    EXPECT_EQ(c().clockEdits[1]->text(), "12");
    EXPECT_EQ(c().clockEdits[2]->text(), "31");
    EXPECT_EQ(c().clockEdits[3]->text(), "23");
    EXPECT_EQ(c().clockEdits[4]->text(), "59");
    // Report values are written without a leading zero, unlike those of the PC time button.
    EXPECT_EQ(c().clockEdits[5]->text(), "5");
    ASSERT_EQ(log.sent.size(), 1u);
    EXPECT_EQ(log.sent[0].address, "10.0.0.9");
    EXPECT_EQ(log.sent[0].port, 39169);
    // The answer is 69 followed by bytes 1 to 8 of the report unchanged: address, machine number
    // and sequence.
    EXPECT_EQ(Hex(log.sent[0].bytes), "690a00000907000201");
    // Commands do follow the new port; only the acknowledgement above stays at 39169.
    EXPECT_EQ(ClickAndTakeOne(c().buzzerButton).port, 40000);
}

TEST_F(PeripheralCommandsTest, PortChangeReopensTheEndpointOrSaysWhyNot) {
    struct Case {
        const char* text;
        // What the endpoint answers when asked. The rows with an unusable text say Opened, so
        // their refusal can come only from the check of the text.
        net::OpenResult open;
        bool opens;  // whether the endpoint is asked to open at all
        QString message;
        int portAfter;
    };
    const QString wrong = QString::fromUtf8("端口输入错误，必须为不大于65535的数字！");
    // The accepted range is 1 to 65535. The port already in use by the console is opened again
    // like any other, and an address in use has its own message, while any other failure shares
    // the one for a wrong number.
    const Case cases[] = {
        {"40000", net::OpenResult::Opened, true, kPortChangedMessage, 40000},
        {"65535", net::OpenResult::Opened, true, kPortChangedMessage, 65535},
        {"39169", net::OpenResult::Opened, true, kPortChangedMessage, 39169},
        {"65536", net::OpenResult::Opened, false, wrong, 39169},
        {"0", net::OpenResult::Opened, false, wrong, 39169},
        {"-5", net::OpenResult::Opened, false, wrong, 39169},
        {"", net::OpenResult::Opened, false, wrong, 39169},
        {"abc", net::OpenResult::Opened, false, wrong, 39169},
        {"40001", net::OpenResult::AddressInUse, true,
         QString::fromUtf8("读卡器专用UDP协议端口[40001]已被其他程序占用，请尝试其他端口！"),
         39169},
        {"40002", net::OpenResult::Failed, true, wrong, 39169},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        auto window = ShownRecordedWindow(log, prompter, &endpoint, SiteKeys());
        // The window opened its endpoint when it started; that opening must not be counted.
        log.opens.clear();
        prompter.messages.clear();
        // Set only after the window is up, so that the start itself succeeds and the result
        // applies to the click.
        endpoint->openResult = k.open;
        QLineEdit* edit = window->controls().hostPortEdit;
        edit->setText(QString::fromUtf8(k.text));
        window->controls().changePortButton->click();
        EXPECT_EQ(log.opens.size(), k.opens ? 1u : 0u);
        ASSERT_EQ(prompter.messages.size(), 1u);
        EXPECT_EQ(prompter.messages[0], k.message);
        // A refused or failed change leaves the port at the 39169 the window started with.
        EXPECT_EQ(window->udpPort(), k.portAfter);
        if (k.message != kPortChangedMessage) {
            EXPECT_EQ(edit->selectedText(), edit->text());
            EXPECT_TRUE(edit->hasFocus());
        }
    }
}

TEST_F(PeripheralCommandsTest, PasswordFieldStartsMaskedWithTheSettingsText) {
    // The text comes from SiteKeys, so a built-in default in the edit would be noticed.
    EXPECT_EQ(c().adminPasswordEdit->text(), "135790");
    EXPECT_EQ(c().adminPasswordEdit->echoMode(), QLineEdit::Password);
}

}  // namespace
}  // namespace t55::ui
