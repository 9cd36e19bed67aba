// The card panel's configuration tools: the line that says what the typed value means, the builder
// dialog that writes a value back into the field, and the question asked before a value that may
// lock a card out is written.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GuiDoubles.h"
#include "core/HexText.h"
#include "ui/ConfigBlockBuilderDialog.h"
#include "ui/MainWindow.h"

namespace t55::ui {
namespace {

using t55::testing::RecordingEndpoint;
using t55::testing::RecordingPrompter;
using t55::testing::ShownRecordedWindow;
using t55::testing::Str;

// Drives the card panel of a real main window whose endpoint and message boxes are recording
// doubles, so a check reads either a widget of the window or what was recorded. A test puts a
// value into the configuration field, then reads the meaning line, opens the builder or presses
// the write button. Dialogs go through setDialogRunner, which lets a test act inside the builder
// while the click that opened it is still running. The fixture's helpers share one window, log and
// prompter, and the recordings grow until a test clears them.
settings::KeySettings SiteKeys() {
    return settings::KeySettings{{0x13, 0x57, 0x9B, 0xDF}, "135790", "2468ACE0"};
}
// The guard bytes of SiteKeys in lower case, as BytesToHex writes them; the expected datagrams end
// with them.
constexpr const char* kGuard = "13579bdf";

class CardConfigToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // No pointer to the endpoint is asked for: these tests look at what is sent and let no
        // datagram arrive.
        form = ShownRecordedWindow(log, prompter, nullptr, SiteKeys());
        // A fatal failure here keeps the test body from running, so no test works on a window that
        // did not start.
        ASSERT_FALSE(form->startupFailed());
        // Whatever the window sent while starting must not count, since the tests compare exact
        // numbers of datagrams.
        log.sent.clear();
    }
    // The runner is set through a free function and outlives the fixture, so it is taken away even
    // when Build did not get to its last line.
    void TearDown() override { setDialogRunner({}); }

    const MainWindowControls& c() const { return form->controls(); }
    std::string Meaning() const { return Str(c().card.configurationMeaning->text()); }

    // Presses the builder button with the dialog answered by `answer`, which returns the dialog's
    // result.
    void Build(const std::function<int(ConfigBlockBuilderDialog&)>& answer) {
        // The runner captures `answer` by reference, which holds because it is removed again
        // before Build returns.
        setDialogRunner([&](QDialog& dialog) {
            auto* builder = dynamic_cast<ConfigBlockBuilderDialog*>(&dialog);
            // An ASSERT cannot stand in a lambda that returns a value, so the check goes on and
            // the null pointer is handled in the next line by rejecting the unexpected dialog.
            EXPECT_NE(builder, nullptr) << "another dialog opened";
            return builder == nullptr ? int{QDialog::Rejected} : answer(*builder);
        });
        c().card.configurationBuilderButton->click();
        setDialogRunner({});
    }

    // The window is declared last and so destroyed first, while the log and the prompter it was
    // built with still exist.
    RecordingEndpoint::Log log;
    RecordingPrompter prompter;
    std::unique_ptr<MainWindow> form;
};

TEST_F(CardConfigToolsTest, TheLineSaysWhatTheTypedValueMeans) {
    EXPECT_EQ(Meaning(), "RF/32 · 曼彻斯特 · 块0–7 · 无密码 · 终止符") << "the start value";
    // The low byte shows how a value is read: 0xE8 is 7 << 5 for the last block plus 0x08 for the
    // terminator, 0xF8 adds 0x10 for the password, and 0x40 is 2 << 5 alone. The second byte
    // carries the rate: 14 gives RF/64, 08 gives RF/32 and 10 gives RF/50.
    const struct {
        const char* typed;
        const char* meaning;
    } cases[] = {
        {"00148040", "RF/64 · 曼彻斯特 · 块0–2 · 无密码"},
        {"000880F8", "RF/32 · 曼彻斯特 · 块0–7 · 带密码 · 终止符"},
        {"00107060", "RF/50 · FSK2a · 块0–3 · 无密码"},
        {"00081040", "RF/32 · PSK1（载波RF/2） · 块0–2 · 无密码"},
        {"00088008", "RF/32 · 曼彻斯特 · 最大块0 · 无密码 · 终止符"},
        {"000890E8", "RF/32 · 保留调制 · 块0–7 · 无密码 · 终止符"},
        {"300880E8", "主密钥3 · RF/32 · 曼彻斯特 · 块0–7 · 无密码 · 终止符"},
        // Master key 6 with the X-mode bit: six rate bits, RF/(2n+2), and the extended flags.
        {"607E8044", "扩展模式 · 主密钥6 · RF/64 · 曼彻斯特 · 块0–2 · 无密码 · 快速写"},
        {"0014804", "配置值不足8位"},
        {"", "配置值不足8位"},
        {"0014 804", "配置值不是十六进制数"},  // pasted: the key filter never saw it
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.typed);
        c().card.configurationEdit->setText(QString::fromUtf8(k.typed));
        EXPECT_EQ(Meaning(), k.meaning);
    }

    // Typed key by key, the line follows every key.
    c().card.configurationEdit->clear();
    c().card.configurationEdit->setFocus();
    // Seven digits are still no block; the eighth key below completes 00148040 and must bring the
    // full meaning without leaving the field.
    QTest::keyClicks(c().card.configurationEdit, QStringLiteral("0014804"));
    EXPECT_EQ(Meaning(), "配置值不足8位");
    QTest::keyClick(c().card.configurationEdit, Qt::Key_0);
    EXPECT_EQ(Meaning(), "RF/64 · 曼彻斯特 · 块0–2 · 无密码");
}

// The panel's box keeps its size, so the line and the builder stand under it, between its left
// edge and the exit button, inside the window's client area.
TEST_F(CardConfigToolsTest, TheLineAndTheBuilderStandUnderThePanel) {
    const QRect panel = c().cardPanel->geometry();
    const QRect exit = c().exitButton->geometry();
    for (QWidget* control : std::initializer_list<QWidget*>{c().card.configurationMeaning,
                                                            c().card.configurationBuilderButton}) {
        SCOPED_TRACE(Str(control->objectName()));
        EXPECT_EQ(control->parentWidget(), c().cardPanel->parentWidget());
        const QRect place = control->geometry();
        EXPECT_GT(place.top(), panel.bottom());
        EXPECT_GE(place.left(), panel.left());
        EXPECT_LT(place.right(), exit.left());
        EXPECT_LE(place.bottom(), kMainWindowClientHeight - 1);
        EXPECT_TRUE(control->isVisible());
    }
}

// Three openings in a row: accepted, cancelled, and started from an unusable value. Only the
// accepted one may change the panel's field.
TEST_F(CardConfigToolsTest, TheBuilderStartsFromTheFieldAndWritesItsValueBack) {
    c().card.configurationEdit->setText("00148040");
    Build([](ConfigBlockBuilderDialog& d) {
        const ConfigBlockBuilderControls& b = d.controls();
        EXPECT_EQ(Str(b.presetList->currentText()), "EM4100");
        EXPECT_EQ(Str(b.modulationList->currentText()), "曼彻斯特");
        EXPECT_EQ(Str(b.basicRateList->currentText()), "RF/64");
        EXPECT_EQ(b.maxBlockBox->value(), 2);
        EXPECT_EQ(Str(b.hexLabel->text()), "00148040");
        // The low byte goes from 0x40 to 0x60 with block 3 (3 << 5), and the password bit 0x10
        // makes it 0x70. The rate and modulation bytes stay 14 and 80.
        b.maxBlockBox->setValue(3);
        b.passwordBox->setChecked(true);
        EXPECT_EQ(Str(b.hexLabel->text()), "00148070") << "the preview follows every field";
        EXPECT_EQ(Str(b.meaningLabel->text()), "RF/64 · 曼彻斯特 · 块0–3 · 带密码");
        // The changed value is no longer the EM4100 block, so the list must not go on naming that
        // preset.
        EXPECT_EQ(Str(b.presetList->currentText()), "（自定义）");
        b.okButton->click();
        // The OK click has already set the dialog's result; returning it tells the panel whether
        // to take the value over.
        return d.result();
    });
    EXPECT_EQ(Str(c().card.configurationEdit->text()), "00148070");
    EXPECT_EQ(Meaning(), "RF/64 · 曼彻斯特 · 块0–3 · 带密码");

    // A preset fills every field; Cancel leaves the panel's field as it was.
    Build([](ConfigBlockBuilderDialog& d) {
        const ConfigBlockBuilderControls& b = d.controls();
        const int hid = b.presetList->findText(QStringLiteral("HID Prox / AWID"));
        // findText gives -1 for a missing entry, which would make the steps below select nothing.
        EXPECT_GT(hid, 0);
        b.presetList->setCurrentIndex(hid);
        // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the
        // signal is sent by hand to act as a click on the entry.
        emit b.presetList->activated(hid);
        EXPECT_EQ(Str(b.hexLabel->text()), "00107060");
        EXPECT_EQ(Str(b.modulationList->currentText()), "FSK2a");
        EXPECT_EQ(Str(b.basicRateList->currentText()), "RF/50");
        EXPECT_EQ(b.maxBlockBox->value(), 3);
        EXPECT_FALSE(b.passwordBox->isChecked());
        b.cancelButton->click();
        return d.result();
    });
    EXPECT_EQ(Str(c().card.configurationEdit->text()), "00148070");
    EXPECT_TRUE(log.sent.empty()) << "building writes nothing to a card";

    // A value that is no block yet starts the builder from the factory block.
    c().card.configurationEdit->setText("0014");
    // The builder is rejected without a click, so the factory block it shows must not replace the
    // four digits in the field.
    Build([](ConfigBlockBuilderDialog& d) {
        EXPECT_EQ(Str(d.controls().hexLabel->text()), "000880E8");
        EXPECT_EQ(Str(d.controls().presetList->currentText()), "T5577出厂配置");
        return int{QDialog::Rejected};
    });
    EXPECT_EQ(Str(c().card.configurationEdit->text()), "0014");
}

TEST_F(CardConfigToolsTest, TheExtendedFieldsAreOpenOnlyInExtendedMode) {
    c().card.configurationEdit->setText("00148040");
    Build([](ConfigBlockBuilderDialog& d) {
        const ConfigBlockBuilderControls& b = d.controls();
        // The basic rate list works the other way round from the three extended controls, so its
        // state is negated: one vector is then all true in extended mode and all false outside it.
        const auto extendedOpen = [&b] {
            return std::vector<bool>{b.extendedRateBox->isEnabled(), b.fastWriteBox->isEnabled(),
                                     b.inverseDataBox->isEnabled(), !b.basicRateList->isEnabled()};
        };
        const std::vector<bool> closed(4, false);
        const std::vector<bool> open(4, true);
        EXPECT_FALSE(b.extendedBox->isEnabled()) << "master key 0 has no extended mode";
        EXPECT_EQ(extendedOpen(), closed);

        b.masterKeyBox->setValue(6);
        EXPECT_TRUE(b.extendedBox->isEnabled());
        EXPECT_EQ(extendedOpen(), closed);
        EXPECT_EQ(Str(b.hexLabel->text()), "60148040") << "key 6 without the X-mode bit";
        b.extendedBox->setChecked(true);
        EXPECT_EQ(extendedOpen(), open);
        // The rate is carried over from the basic list. RF/64 is 2n+2 with n = 31, and the second
        // byte becomes 31 << 2 plus 0x02 for the X-mode bit, which is 0x7E.
        EXPECT_EQ(b.extendedRateBox->value(), 64);
        EXPECT_EQ(Str(b.hexLabel->text()), "607E8040");
        // Fast write is the bit 0x04 of the low byte, so 40 becomes 44.
        b.fastWriteBox->setChecked(true);
        EXPECT_EQ(Str(b.hexLabel->text()), "607E8044");
        b.extendedRateBox->setValue(34);  // n = 16
        // With n = 16 the second byte is 16 << 2 plus 0x02, which is 0x42.
        EXPECT_EQ(Str(b.hexLabel->text()), "60428044");
        b.extendedRateBox->setValue(35);  // no block carries an odd rate
        // 2n+2 is even for every n, so 35 cannot be encoded: the hex label gives the reason in
        // place of a value, and OK is closed so that no value can be taken over.
        EXPECT_FALSE(b.okButton->isEnabled());
        EXPECT_EQ(Str(b.hexLabel->text()), "此模式下没有这个数据速率");

        // Back to a key without extended mode: the extended fields close and leave the block.
        b.masterKeyBox->setValue(3);
        EXPECT_FALSE(b.extendedBox->isEnabled());
        EXPECT_EQ(extendedOpen(), closed);
        EXPECT_TRUE(b.okButton->isEnabled());
        // The second byte is 14 again, the basic RF/64, and the fast-write bit is gone. The odd
        // rate left in the closed box no longer counts, which is why OK is open again.
        EXPECT_EQ(Str(b.hexLabel->text()), "30148040");
        return int{QDialog::Rejected};
    });
}

// Each risky value asks once, after the panel's own checks; No sends nothing and leaves the report
// memo as it was, Yes sends exactly what the button always sent.
TEST_F(CardConfigToolsTest, ARiskyValueIsAskedAboutAndNoSendsNothing) {
    struct Case {
        const char* value;
        bool initialPassword;
        const char* caption;  // nullptr: no question
        // Fragments that must each occur in the question; their order and the text around them are
        // left free.
        std::vector<const char*> says;
    };
    // Master keys 0, 6 and 9 raise no question. In 30089018 the risks add up: key 3, the reserved
    // modulation 90, and 0x18, which is maximum block 0 with the password bit 0x10 and the
    // terminator 0x08. Without the initial password the password bit also turns the caption into
    // the warning.
    const Case cases[] = {
        {"000880E8", false, nullptr, {}},
        {"00148040", false, nullptr, {}},
        {"600880E8", false, nullptr, {}},
        {"900880E8", false, nullptr, {}},
        {"000880F8",
         true,
         "写配置块",
         {"启用卡的密码功能", "已勾选“初始密码”", "初始密码栏中的值"}},
        {"000880F8",
         false,
         "警告：卡可能从此无法使用",
         {"没有勾选“初始密码”", "可能没有人知道它", "再也不能读写"}},
        {"00088008", false, "写配置块", {"最大块为0"}},
        {"000890E8", false, "写配置块", {"保留值"}},
        {"300880E8", false, "写配置块", {"主密钥为3，不是0、6或9"}},
        // Every risk of the block, in one question.
        {"30089018",
         false,
         "警告：卡可能从此无法使用",
         {"没有勾选", "最大块为0", "保留值", "主密钥为3"}},
        // Seven digits are sent with the seventh alone as the last byte: 0x0F has maximum block 0.
        {"000880F", false, "写配置块", {"最大块为0"}},
    };
    for (const Case& k : cases) {
        for (const bool yes : {false, true}) {
            SCOPED_TRACE(std::string(k.value) + (k.initialPassword ? " with" : " without") +
                         " the initial password, answered " + (yes ? "Yes" : "No"));
            log.sent.clear();
            prompter.confirmations.clear();
            // One answer is laid ready for each press; a value that raises no question leaves it
            // unused.
            prompter.answers = {yes};
            c().card.configurationEdit->setText(QString::fromUtf8(k.value));
            c().card.initialPasswordBox->setChecked(k.initialPassword);
            c().card.reportMemo->setPlainText("earlier report");
            c().card.writeConfigurationButton->click();
            // The text after << is evaluated only when the check fails, so front() is not called
            // on an empty list.
            EXPECT_TRUE(prompter.messages.empty()) << Str(prompter.messages.front());
            EXPECT_TRUE(prompter.errors.empty());

            const std::vector<std::uint8_t> value =
                core::HexPairsToBytes(k.value, 4);  // as the button converts it
            // With the initial password the option byte is 08 and the password follows the value:
            // 000880F8 gives 20000008 000880f8 2468ace0 13579bdf. Without it the byte is 00 and
            // the guard comes directly after the value.
            const std::string sent = std::string(k.initialPassword ? "20000008" : "20000000") +
                                     core::BytesToHex(value) +
                                     (k.initialPassword ? "2468ace0" : "") + kGuard;
            if (k.caption == nullptr) {
                EXPECT_TRUE(prompter.confirmations.empty());
                ASSERT_EQ(log.sent.size(), 1u);
                EXPECT_EQ(core::BytesToHex(log.sent[0].bytes), sent);
                // For a value without a question both rounds must send, whatever answer was laid
                // ready.
                continue;
            }
            ASSERT_EQ(prompter.confirmations.size(), 1u);
            const std::string asked = Str(prompter.confirmations[0]);
            // The prompter records caption and text joined by '|', so the part before the bar is
            // the caption.
            EXPECT_EQ(asked.substr(0, asked.find('|')), k.caption);
            for (const char* words : k.says) {
                EXPECT_NE(asked.find(words), std::string::npos) << words << " in " << asked;
            }
            if (yes) {
                ASSERT_EQ(log.sent.size(), 1u);
                EXPECT_EQ(core::BytesToHex(log.sent[0].bytes), sent);
                EXPECT_TRUE(c().card.reportMemo->toPlainText().isEmpty());
            } else {
                EXPECT_TRUE(log.sent.empty());
                EXPECT_EQ(Str(c().card.reportMemo->toPlainText()), "earlier report");
            }
        }
    }
}

// The value used here does raise a question once the checks pass, so an empty list of
// confirmations shows that a failed check ended the command first.
TEST_F(CardConfigToolsTest, ThePanelsChecksComeBeforeTheQuestion) {
    c().card.configurationEdit->setText("000880F8");
    c().card.withPasswordBox->setChecked(true);
    c().card.passwordEdit->setText("1234");
    // Yes is laid ready, so a question asked too early would go through and show up as a datagram
    // as well.
    prompter.answers = {true};
    c().card.writeConfigurationButton->click();
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(Str(prompter.messages[0]), "旧密码长度不足");
    EXPECT_TRUE(prompter.confirmations.empty());

    prompter.messages.clear();
    // The first fault is mended so that the command gets past the old password and reaches the
    // check of the initial one.
    c().card.passwordEdit->setText("2468ACE0");
    c().card.initialPasswordBox->setChecked(true);
    c().card.initialPasswordEdit->setText("5B3C9E71");  // odd first byte
    c().card.writeConfigurationButton->click();
    ASSERT_EQ(prompter.messages.size(), 1u);
    // The proposal is the same password with its first byte made even, 5B to 5A.
    EXPECT_NE(Str(prompter.messages[0]).find("5B3C9E71改为5A3C9E71"), std::string::npos);
    EXPECT_TRUE(prompter.confirmations.empty());
    EXPECT_TRUE(log.sent.empty());
}

}  // namespace
}  // namespace t55::ui
