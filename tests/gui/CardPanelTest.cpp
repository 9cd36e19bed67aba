// The card panel of the main window and the block dialog BlockChoiceDialog: the datagrams of its
// buttons, the checks in their order, the key filters, and how card results reach the panel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "GuiDoubles.h"
#include "core/HexText.h"
#include "protocol/GbkText.h"
#include "protocol/Requests.h"
#include "ui/BlockChoiceDialog.h"
#include "ui/MainWindow.h"

namespace t55::ui {
namespace {

using t55::testing::RecordingEndpoint;
using t55::testing::RecordingPrompter;
using t55::testing::ShownRecordedWindow;
using t55::testing::Str;
using Bytes = std::vector<std::uint8_t>;

// The site's own keys, so a test sees where the guard and the password texts come from.
settings::KeySettings SiteKeys() {
    return settings::KeySettings{{0x13, 0x57, 0x9B, 0xDF}, "135790", "2468ACE0"};
}
// The guard bytes of SiteKeys as Hex writes them, in lower case; the writing commands below carry
// them at their end.
constexpr const char* kGuard = "13579bdf";

// Gives lower-case digits, so the datagrams expected below are written in lower case too, even
// where a field holds upper case.
std::string Hex(const Bytes& bytes) {
    return core::BytesToHex(bytes);
}

// Takes well-formed pairs only: blanks must be gone before the call, which Receive sees to.
Bytes FromHex(const std::string& hex) {
    return core::ParseHexPairs(hex).value();
}

// Gives an empty string when nothing was recorded, so a check for a certain message fails with a
// readable difference instead of reading the front of an empty list.
std::string First(const std::vector<QString>& texts) {
    return texts.empty() ? std::string() : Str(texts.front());
}

// Each test gets a freshly shown window with recording doubles. Commands are checked by the one
// datagram a click leaves in the log, arriving results by feeding a datagram to the endpoint and
// reading the panel.
class CardPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The call also fills `endpoint`, through which Receive lets datagrams arrive; it belongs
        // to the window of this call and must be fetched anew with another one.
        form = ShownRecordedWindow(log, prompter, &endpoint, SiteKeys());
        ASSERT_FALSE(form->startupFailed());
        // Start-up traffic must not be taken for the datagram of a button.
        log.sent.clear();
    }
    // Some tests set runners that refer to their local variables; the runner has to go before
    // another test can open a dialog.
    void TearDown() override { setDialogRunner({}); }

    const MainWindowControls& c() const { return form->controls(); }

    // Clicks and returns the hexadecimal text of the one datagram sent ("" when not one).
    std::string ClickAndTakeOne(QPushButton* button) {
        log.sent.clear();
        button->click();
        // Messages and errors are not cleared here, so a test that has provoked one must clear it
        // before calling this.
        EXPECT_TRUE(prompter.messages.empty()) << First(prompter.messages);
        EXPECT_TRUE(prompter.errors.empty()) << First(prompter.errors);
        // Returns before front() is touched, so a button that sent nothing gives a plain failure
        // and an empty string.
        if (log.sent.size() != 1) {
            ADD_FAILURE() << log.sent.size() << " datagrams from " << Str(button->objectName());
            return {};
        }
        // The start destination of the window, checked on each call; a test that changes the
        // address octets cannot use this helper as it stands.
        EXPECT_EQ(log.sent.front().address, "192.168.1.218");
        EXPECT_EQ(log.sent.front().port, 39169);
        return Hex(log.sent.front().bytes);
    }

    // The datagram arrives, and the report memo is written as the event loop would.
    // `hex` may have blanks between the fields.
    void Receive(const std::string& hex) {
        std::string compact;
        for (const char ch : hex) {
            if (ch != ' ') {
                compact += ch;
            }
        }
        endpoint->Receive(FromHex(compact));
        QApplication::processEvents();
    }

    RecordingEndpoint::Log log;
    RecordingPrompter prompter;
    RecordingEndpoint* endpoint = nullptr;
    // Declared last, so the window goes first and the log and prompter it was built with outlive
    // it.
    std::unique_ptr<MainWindow> form;
};

TEST_F(CardPanelTest, StartsWithTheSiteCardPasswordMaskedAndTheSampleData) {
    for (QLineEdit* edit : {c().card.passwordEdit, c().card.oldPasswordEdit,
                            c().card.newPasswordEdit, c().card.initialPasswordEdit}) {
        EXPECT_EQ(Str(edit->text()), "2468ACE0") << Str(edit->objectName());
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password) << Str(edit->objectName());
    }
    EXPECT_EQ(Str(c().card.cardNumberEdit->text()), "000000000000");
    EXPECT_EQ(Str(c().card.configurationEdit->text()), "000880E8");
    EXPECT_EQ(Str(c().card.statusLabel->text()), "就绪");
    EXPECT_EQ(Str(c().card.dataMemo->toPlainText()), std::string(protocol::startText::kBlockData));
    // isVisibleTo asks whether the box would show with the window, so the answer does not depend
    // on the window being on screen.
    EXPECT_TRUE(c().card.page0Blocks[7]->isVisibleTo(form.get()));
}

// Each button with the panel's start state, plus the boxes a case ticks.
TEST_F(CardPanelTest, ButtonsSendTheirCommandsFromThePanel) {
    // Read: blocks 0 and 7 of page 0 and block 1 of page 1, neither option.
    c().card.page0Blocks[0]->setChecked(true);
    c().card.page0Blocks[7]->setChecked(true);
    c().card.page1Blocks[0]->setChecked(true);
    // Command 21, machine number 0 in two bytes, option byte 00, then one mask per page. Blocks 0
    // and 7 give 0x01 + 0x80 = 0x81. The boxes of page 1 start at block 1, so index 0 sets bit 1
    // and gives 0x02.
    EXPECT_EQ(ClickAndTakeOne(c().card.readButton), "210000008102");

    // Write with the password: block 0 and block 7 are left out, page 1 is never written.
    c().card.withPasswordBox->click();
    c().card.page0Blocks[1]->setChecked(true);
    c().card.page0Blocks[7]->setChecked(true);  // ticked behind the panel's back: still left out
    // Option 02 announces the password. Of the ticked boxes only block 1 is left, so the mask is
    // 02 and eight data characters follow; the page 1 box still ticked from the read leaves its
    // mask at 00.
    EXPECT_EQ(ClickAndTakeOne(c().card.writeButton),
              std::string("22000002") + "2468ace0" + "0200" + "12345678" + kGuard);
    EXPECT_FALSE(c().card.page0Blocks[0]->isChecked());

    // Configuration block with the password, the card number and the initial password.
    c().card.onlyCardBox->click();
    c().card.cardNumberEdit->setText("0102030405060708");  // the first 12 characters count
    c().card.initialPasswordBox->click();
    EXPECT_EQ(
        ClickAndTakeOne(c().card.writeConfigurationButton),
        std::string("2000000b") + "010203040506" + "2468ace0" + "000880e8" + "2468ace0" + kGuard);

    // Card password: old and new from Edit14 and Edit15; CheckBox3 plays no part.
    c().card.newPasswordEdit->setText("5A3C9E71");
    // Only the card number's bit 01 is set although the password box is still ticked, because the
    // old password is a fixed part of this command.
    EXPECT_EQ(ClickAndTakeOne(c().card.changePasswordButton),
              std::string("23000001") + "010203040506" + "2468ace0" + "5a3c9e71" + kGuard);
}

TEST_F(CardPanelTest, ReadAndConfigurationEmptyTheReportMemoWriteAndPasswordDoNot) {
    // Reading and writing both refuse to work without a block, so one is ticked for the cases
    // below.
    c().card.page0Blocks[1]->setChecked(true);
    struct Case {
        QPushButton* button;
        bool empties;
    };
    for (const Case& k :
         {Case{c().card.readButton, true}, Case{c().card.writeConfigurationButton, true},
          Case{c().card.writeButton, false}, Case{c().card.changePasswordButton, false}}) {
        c().card.reportMemo->setPlainText("earlier report");
        // The helper also checks that exactly one datagram left, so the memo is judged after a
        // command that went through.
        ClickAndTakeOne(k.button);
        EXPECT_EQ(c().card.reportMemo->toPlainText().isEmpty(), k.empties)
            << Str(k.button->objectName());
    }
}

// The memo is emptied once the checks passed, before the destination is formed: an address that
// cannot be formed ends the command at the error display with the memo already empty.
TEST_F(CardPanelTest, ReadAndConfigurationEmptyTheReportMemoBeforeTheAddressIsFormed) {
    c().card.page0Blocks[1]->setChecked(true);
    for (QPushButton* button : {c().card.readButton, c().card.writeConfigurationButton}) {
        // An empty octet and one above 255 are two ways in which no address can be formed.
        for (const char* octet : {"", "300"}) {
            SCOPED_TRACE(Str(button->objectName()) + " with the octet \"" + octet + "\"");
            prompter.errors.clear();
            c().destinationOctets[3]->setText(octet);
            c().card.reportMemo->setPlainText("earlier report");
            button->click();
            EXPECT_EQ(prompter.errors.size(), 1u);
            EXPECT_TRUE(prompter.messages.empty()) << First(prompter.messages);
            // The error came after the checks but before sending, so the memo is the only trace of
            // the command.
            EXPECT_TRUE(log.sent.empty());
            EXPECT_TRUE(c().card.reportMemo->toPlainText().isEmpty());
        }
    }

    // A check that fails leaves the memo as it was.
    c().card.onlyCardBox->setChecked(true);
    // The octet still holds 300 from the loop above. The card number message therefore also shows
    // that this check comes before the address is formed.
    c().card.cardNumberEdit->setText("12345");
    for (QPushButton* button : {c().card.readButton, c().card.writeConfigurationButton}) {
        prompter.messages.clear();
        c().card.reportMemo->setPlainText("earlier report");
        button->click();
        EXPECT_EQ(First(prompter.messages), "卡号长度不足");
        EXPECT_EQ(Str(c().card.reportMemo->toPlainText()), "earlier report");
    }
}

// The checks run in the order card number, unticking of block 0, then the search for a block to
// write. A command stopped at the first step must leave the operator's ticks alone.
TEST_F(CardPanelTest, WriteUnticksBlockZeroOnlyOnceCardNumberAndPasswordPassed) {
    c().card.page0Blocks[0]->setChecked(true);
    c().card.onlyCardBox->setChecked(true);
    c().card.cardNumberEdit->setText("0B5F2E9C");  // as a swipe report leaves it: 8 digits
    c().card.writeButton->click();
    EXPECT_EQ(First(prompter.messages), "卡号长度不足");
    EXPECT_TRUE(c().card.page0Blocks[0]->isChecked());

    prompter.messages.clear();
    // Twelve digits pass, so this press gets as far as block 0; once it is unticked no block is
    // left and the command ends there.
    c().card.cardNumberEdit->setText("000000000000");
    c().card.writeButton->click();  // block 0 was the only one
    EXPECT_EQ(First(prompter.messages), "请选择需要写入的块!");
    EXPECT_FALSE(c().card.page0Blocks[0]->isChecked());
    EXPECT_TRUE(log.sent.empty());
}

TEST_F(CardPanelTest, WriteNeedsEightDataCharactersPerBlock) {
    c().card.page0Blocks[1]->setChecked(true);
    c().card.page0Blocks[2]->setChecked(true);
    // Two blocks need 2 * 8 = 16 characters and this text has 15, so the whole command is refused
    // instead of sending the first block alone.
    c().card.dataMemo->setPlainText("123456789ABCDEF");
    c().card.writeButton->click();
    EXPECT_EQ(First(prompter.messages), "数据长度不足，请补足数据!");
    EXPECT_TRUE(log.sent.empty());

    prompter.messages.clear();
    c().card.dataMemo->setPlainText("123456789ABCDEF0");
    // Blocks 1 and 2 give the mask 0x02 + 0x04 = 0x06, and the sixteen characters follow as eight
    // bytes in block order.
    EXPECT_EQ(ClickAndTakeOne(c().card.writeButton),
              std::string("22000000") + "0600" + "123456789abcdef0" + kGuard);
}

TEST_F(CardPanelTest, RefusalsAndConversionFailuresSendNothing) {
    struct Case {
        const char* name;
        // Run after the case's own window is in place, so the fields it reaches through `this`
        // belong to that window.
        std::function<void()> arrange;
        // A pointer to member instead of a button: the window is replaced for each case, and a
        // button of the earlier one would no longer exist.
        QPushButton* CardPanelControls::*button;
        std::string message;  // a check's box; empty for the general error display
    };
    const Case cases[] = {
        {"no block to read", [] {}, &CardPanelControls::readButton, "请选择需要读出的块!"},
        {"card number short, no block either",
         [this] {
             // Two faults at once, as no block is ticked either; the message expected shows which
             // check comes first.
             c().card.onlyCardBox->setChecked(true);
             c().card.cardNumberEdit->setText("12345");
         },
         &CardPanelControls::readButton, "卡号长度不足"},
        {"password short",
         [this] {
             c().card.withPasswordBox->setChecked(true);
             c().card.passwordEdit->setText("1234567");
         },
         &CardPanelControls::writeConfigurationButton, "旧密码长度不足"},
        {"new password short", [this] { c().card.newPasswordEdit->setText("1234"); },
         &CardPanelControls::changePasswordButton, "新密码长度不足"},
        {"odd new password", [this] { c().card.newPasswordEdit->setText("5B3C9E71"); },
         &CardPanelControls::changePasswordButton,
         "由于T55系列卡片设计的缺陷，为了防止卡片在刷卡中配置值被篡改后不能恢复，建议密码的左边"
         "第一个字节只能为双数，则5B3C9E71改为5A3C9E71"},
        {"an octet above 255, which the card buttons do not check",
         [this] { c().destinationOctets[3]->setText("300"); },
         &CardPanelControls::changePasswordButton, ""},
        {"machine number no integer", [this] { c().machineNumberEdit->setText("abc"); },
         &CardPanelControls::changePasswordButton, ""},
        {"configuration of six characters",
         [this] { c().card.configurationEdit->setText("000880"); },
         &CardPanelControls::writeConfigurationButton, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A new window puts every field back to its start state, so no case sees what another one
        // typed. It is built before the old one is destroyed and uses the same log, which is why
        // the recordings are cleared afterwards.
        form = ShownRecordedWindow(log, prompter, &endpoint, SiteKeys());
        log.sent.clear();
        prompter.messages.clear();
        prompter.errors.clear();
        k.arrange();
        (c().card.*k.button)->click();
        EXPECT_TRUE(log.sent.empty());
        // An empty message stands for a value that passed the checks but could not be converted:
        // one entry in the error display and no message box.
        if (k.message.empty()) {
            EXPECT_TRUE(prompter.messages.empty()) << First(prompter.messages);
            EXPECT_EQ(prompter.errors.size(), 1u);
        } else {
            EXPECT_EQ(First(prompter.messages), k.message);
            EXPECT_TRUE(prompter.errors.empty()) << First(prompter.errors);
        }
    }
}

TEST_F(CardPanelTest, MachineNumberAbove65535IsSentByTheCardButtonsButRefusedByTheBlockSetting) {
    c().machineNumberEdit->setText("70000");
    // 70000 is 0x11170; only the low 16 bits, 0x1170, fit the field, and the low byte goes first:
    // 70 11.
    EXPECT_EQ(ClickAndTakeOne(c().card.changePasswordButton).substr(0, 6), "237011");

    setDialogRunner([](QDialog& dialog) {
        // The cast is unchecked and relies on the block setting button opening this dialog and no
        // other.
        static_cast<BlockChoiceDialog&>(dialog).controls().okButton->click();
        return dialog.result();
    });
    log.sent.clear();
    c().card.blockSettingButton->click();
    EXPECT_EQ(First(prompter.messages), "机号不能大于65535");
    // The dialog was accepted and the machine number is checked only after it, so the label still
    // shows the choosing step and never reaches the sending one.
    EXPECT_EQ(Str(c().card.statusLabel->text()), "正在选择卡号及密码......");
    EXPECT_TRUE(log.sent.empty());
}

TEST_F(CardPanelTest, PasswordBoxHidesTheBlockSevenBoxAndUnticksIt) {
    c().card.page0Blocks[7]->setChecked(true);
    c().card.withPasswordBox->click();
    EXPECT_FALSE(c().card.page0Blocks[7]->isVisibleTo(form.get()));
    EXPECT_FALSE(c().card.page0Blocks[7]->isChecked());
    // Any click that redoes the visibility must go by the password box, so ticking the initial
    // password may not bring block 7 back.
    c().card.initialPasswordBox->click();  // looks at CheckBox3 only
    EXPECT_FALSE(c().card.page0Blocks[7]->isVisibleTo(form.get()));
    c().card.withPasswordBox->click();
    EXPECT_TRUE(c().card.page0Blocks[7]->isVisibleTo(form.get()));
    // The tick was removed when the box was hidden and is not remembered.
    EXPECT_FALSE(c().card.page0Blocks[7]->isChecked());
}

// The runner plays the operator twice, first cancelling and then accepting, and notes the state in
// which each dialog opened.
TEST_F(CardPanelTest, BlockSettingGoesThroughANewDialogEachTime) {
    std::vector<std::string> seen;
    int opening = 0;
    setDialogRunner([&](QDialog& dialog) {
        const BlockChoiceControls& d = static_cast<BlockChoiceDialog&>(dialog).controls();
        seen.push_back(Str(d.passwordEdit->text()) +
                       (d.usePasswordCheckBox->isChecked() ? " ticked" : ""));
        EXPECT_EQ(Str(c().card.statusLabel->text()), "正在选择卡号及密码......");
        if (++opening == 1) {
            // These entries are made only to be thrown away: the second opening must show the
            // site's password and no tick.
            d.usePasswordCheckBox->setChecked(true);
            d.passwordEdit->setText("12345678");
            d.cancelButton->click();
        } else {
            d.usePasswordCheckBox->setChecked(true);
            d.page0Blocks[1]->setChecked(true);
            d.page0Blocks[2]->setChecked(true);
            d.page1Blocks[0]->setChecked(true);
            d.okButton->click();
        }
        return dialog.result();
    });
    c().card.blockSettingButton->click();  // cancelled
    EXPECT_TRUE(log.sent.empty());
    EXPECT_EQ(Str(c().card.statusLabel->text()), "正在选择卡号及密码......");

    c().card.blockSettingButton->click();
    EXPECT_EQ(seen, (std::vector<std::string>{"2468ACE0", "2468ACE0"}));
    ASSERT_EQ(log.sent.size(), 1u);
    // Option 02 with the password, then the masks: blocks 1 and 2 of page 0 give 06, and block 1
    // of page 1 gives 02.
    EXPECT_EQ(Hex(log.sent.front().bytes), std::string("4a000002") + "2468ace0" + "0602" + kGuard);
    EXPECT_EQ(Str(c().card.statusLabel->text()), "正在发送......");

    Receive("4a c0a801da 0000 01");  // failed: the label stays
    EXPECT_EQ(Str(c().card.statusLabel->text()), "正在发送......");
    Receive("4a c0a801da 0000 00");
    EXPECT_EQ(Str(c().card.statusLabel->text()), "设定成功！");
}

TEST_F(CardPanelTest, BlockDialogChecksItsPasswordAndStaysOpenUntilItPasses) {
    BlockChoiceDialog dialog(prompter, "5B3C9E71", form.get());
    const BlockChoiceControls& d = dialog.controls();
    dialog.show();

    // Not ticked: an odd first byte is still refused.
    d.okButton->click();
    // The first three bytes are one Chinese character in UTF-8, the opening of the long advice on
    // odd passwords.
    EXPECT_EQ(First(prompter.messages).substr(0, 3), "由");
    EXPECT_NE(First(prompter.messages).find("则5B3C9E71改为5A3C9E71"), std::string::npos);
    // Zero means that accept was not reached.
    EXPECT_EQ(dialog.result(), 0);

    prompter.messages.clear();
    d.usePasswordCheckBox->setChecked(true);
    // Seven characters are refused while the box is ticked; the same text is accepted at the end
    // of this test with the box clear.
    d.passwordEdit->setText("5A3C9E7");
    d.okButton->click();
    EXPECT_EQ(First(prompter.messages), "密码长度不足8位");

    prompter.messages.clear();
    d.passwordEdit->setText("");  // converts to nothing: the general error display
    d.usePasswordCheckBox->setChecked(false);
    d.okButton->click();
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_EQ(prompter.errors.size(), 1u);
    EXPECT_EQ(dialog.result(), 0);

    d.passwordEdit->setText("5A3C9E7");  // seven characters pass when not ticked
    d.okButton->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(CardPanelTest, KeyFiltersDropWhatIsNotHexadecimal) {
    c().card.passwordEdit->setText("12");
    QTest::keyClick(c().card.passwordEdit, 'g');
    // The password field names a dropped key by its character code in decimal, and 'g' is 103. The
    // old password field below drops keys without a message.
    EXPECT_EQ(First(prompter.messages), "103");
    EXPECT_EQ(Str(c().card.passwordEdit->text()), "12");
    QTest::keyClick(c().card.passwordEdit, 'a');
    EXPECT_EQ(Str(c().card.passwordEdit->text()), "12a");
    // Backspace is let through here, whereas the data memo further down drops it.
    QTest::keyClick(c().card.passwordEdit, Qt::Key_Backspace);
    EXPECT_EQ(Str(c().card.passwordEdit->text()), "12");

    prompter.messages.clear();
    c().card.oldPasswordEdit->setText("12");
    QTest::keyClick(c().card.oldPasswordEdit, 'g');
    QTest::keyClick(c().card.oldPasswordEdit, ' ');
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_EQ(Str(c().card.oldPasswordEdit->text()), "12");

    c().card.dataMemo->setPlainText("AB");
    // setPlainText leaves the cursor at the start, where Backspace would have nothing to delete
    // and the check would prove nothing.
    c().card.dataMemo->moveCursor(QTextCursor::End);
    QTest::keyClick(c().card.dataMemo, Qt::Key_Backspace);
    QTest::keyClick(c().card.dataMemo, Qt::Key_Return);
    QTest::keyClick(c().card.dataMemo, 'z');
    QTest::keyClick(c().card.dataMemo, 'c');
    // Backspace, Return and 'z' are dropped and only 'c' arrives, with its case kept.
    EXPECT_EQ(Str(c().card.dataMemo->toPlainText()), "ABc");
    EXPECT_TRUE(prompter.messages.empty());
}

TEST_F(CardPanelTest, CardResultsReachTheReportMemoBeforeTheirBox) {
    std::string memoWhileBoxShown;
    // Runs while a box is up and copies the memo at that moment; reading it afterwards could not
    // tell which of the two came first.
    prompter.whileShown = [&] { memoWhileBoxShown = Str(c().card.reportMemo->toPlainText()); };

    // After the address come the machine number 1 with its low byte first, the result 00, the
    // divider 0x20 = 32, and the length 06 of the card number that follows.
    Receive("20 c0a801da 0100 00 20 06 0a0b0c0d0e0f");
    EXPECT_EQ(First(prompter.messages), "写配值块成功！");
    EXPECT_EQ(memoWhileBoxShown,
              "接收：读卡器IP地址[192.168.1.218],机号[1],卡无线转输分频比[32],卡号[0A0B0C0D0E0F]");

    prompter.messages.clear();
    Receive("22 c0a801da 0100 03");  // needs a password: the memo is left as it was
    EXPECT_EQ(First(prompter.messages), "此卡写卡时需要密码，请重新操作！");
    EXPECT_EQ(Str(c().card.reportMemo->toPlainText()), memoWhileBoxShown);

    prompter.messages.clear();
    // The length 0x0e = 14 covers six bytes of card number and eight bytes of block data. A
    // successful read is told by the memo alone, without a box.
    Receive("21 c0a801da 0100 00 20 0e 0a0b0c0d0e0f 1122334455667788");
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_EQ(Str(c().card.reportMemo->toPlainText()),
              "接收：读卡器IP地址[192.168.1.218],机号[1],卡无线转输分频比[32],卡号[0A0B0C0D0E0F],"
              "卡数据[1122334455667788]");
}

TEST_F(CardPanelTest, AreaReadIsAnsweredWithTheMachineNumberOfTheWindow) {
    // 258 is 0x0102 and is sent low byte first as 02 01. It differs from the machine number 1 in
    // the datagram, so the reply shows which of the two was used.
    c().machineNumberEdit->setText("258");
    Receive("c5 0a000007 0100 01 78563412 03 0c");
    ASSERT_EQ(log.sent.size(), 1u);
    // The answer goes to the address carried in the datagram, not to the destination typed in the
    // window.
    EXPECT_EQ(log.sent.front().address, "10.0.0.7");
    EXPECT_EQ(Hex(log.sent.front().bytes),
              "5a02010114" + Hex(protocol::FitText("旧密码不正确！", 34)));
    // The card number arrives low byte first: 78 56 34 12 is shown as 12345678.
    EXPECT_EQ(Str(c().card.cardNumberEdit->text()), "12345678");
    EXPECT_TRUE(c().card.dataMemo->toPlainText().isEmpty());

    // Without an integer in Edit2 no reply can be built, and nothing is shown either.
    log.sent.clear();
    c().machineNumberEdit->setText("x");
    // Put back to a known text, so that a card number taken from the next datagram would be
    // noticed.
    c().card.cardNumberEdit->setText("000000000000");
    Receive("c5 0a000007 0100 01 78563412 03 00");
    EXPECT_TRUE(log.sent.empty());
    EXPECT_EQ(Str(c().card.cardNumberEdit->text()), "000000000000");
}

TEST_F(CardPanelTest, ClearEmptiesCardNumberReportAndData) {
    c().card.reportMemo->setPlainText("report");
    c().card.clearButton->click();
    // The card number and the data memo hold their start texts here, so only the report had to be
    // filled beforehand.
    EXPECT_TRUE(c().card.cardNumberEdit->text().isEmpty());
    EXPECT_TRUE(c().card.reportMemo->toPlainText().isEmpty());
    EXPECT_TRUE(c().card.dataMemo->toPlainText().isEmpty());
}

TEST_F(CardPanelTest, BlockDialogRendersItsControlsInsideItsFixedClientArea) {
    BlockChoiceDialog dialog(prompter, "2468ACE0", form.get());
    dialog.show();
    QApplication::processEvents();
    EXPECT_EQ(dialog.size(), QSize(kBlockChoiceClientWidth, kBlockChoiceClientHeight));
    EXPECT_EQ(Str(dialog.windowTitle()), "设定读卡的块号及密码");
    for (QWidget* control : dialog.findChildren<QWidget*>()) {
        // Unnamed widgets and children of other controls are skipped: the geometry of the latter
        // is relative to their own parent and cannot be compared with the dialog's area.
        if (control->objectName().isEmpty() || control->parentWidget() != &dialog) {
            continue;
        }
        SCOPED_TRACE(Str(control->objectName()));
        EXPECT_TRUE(dialog.rect().contains(control->geometry()));
        if (qobject_cast<QCheckBox*>(control) || qobject_cast<QPushButton*>(control)) {
            // The size hint covers the caption in the current font, so a wider hint means that the
            // text would be cut off.
            EXPECT_LE(control->sizeHint().width(), control->width());
        }
    }
    const QImage image = dialog.grab().toImage();
    // The picture is written beside the test program, so the test needs write access to that
    // directory.
    EXPECT_TRUE(image.save(QApplication::applicationDirPath() + "/t55console-form4.png"));
}

}  // namespace
}  // namespace t55::ui
