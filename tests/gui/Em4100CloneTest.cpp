// Giving a T5577 the number of an EM4100 card from the card panel: the dialog's blocks for a
// number in the form the operator chooses, the three writes one after the other as the reader
// answers, and what ends a clone before its last write.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GuiDoubles.h"
#include "core/HexText.h"
#include "ui/Em4100CloneDialog.h"
#include "ui/Em4100CloneRun.h"
#include "ui/MainWindow.h"

namespace t55::ui {
namespace {

using t55::testing::RecordingEndpoint;
using t55::testing::RecordingPrompter;
using t55::testing::ShownRecordedWindow;
using t55::testing::Str;

settings::KeySettings SiteKeys() {
    return settings::KeySettings{{0x13, 0x57, 0x9B, 0xDF}, "135790", "2468ACE0"};
}
const std::string kGuard = "13579bdf";

// A card command's result from 192.168.1.218, machine 3: the status, divider 32, the card's
// six-byte number.
std::vector<std::uint8_t> Result(std::uint8_t code, std::uint8_t status) {
    return {code, 192, 168, 1, 218, 3, 0, status, 32, 6, 0x80, 0x40, 1, 2, 3, 4};
}
const std::string kResultLine =
    "接收：读卡器IP地址[192.168.1.218],机号[3],卡无线转输分频比[32],卡号[804001020304]";

struct Typed {
    const char* number;
    bool hex;
    const char* version;
};

void Fill(const Em4100CloneControls& d, const Typed& typed) {
    (typed.hex ? d.hexButton : d.decimalButton)->setChecked(true);
    d.numberEdit->setText(QString::fromUtf8(typed.number));
    d.versionEdit->setText(QString::fromUtf8(typed.version));
}

TEST(Em4100CloneDialogTest, ShowsTheBlocksOfTheNumberInTheChosenForm) {
    Em4100CloneDialog dialog(nullptr);
    const Em4100CloneControls& d = dialog.controls();
    EXPECT_TRUE(d.decimalButton->isChecked()) << "as the report line shows card numbers";
    EXPECT_FALSE(d.okButton->isEnabled());
    const struct {
        Typed typed;
        const char* block1;  // nullptr: no blocks, and OK stays disabled
        const char* block2;
    } cases[] = {
        {{"1122334455", true, ""}, "FF8C6529", "8C94A940"},   // version 11, id 22334455
        {{"1122334455", false, ""}, "FF80092F", "54F679E8"},  // id 42E576F7
        {{"0190787228", false, ""}, "FF8000BA", "BC5ECB10"},
        {{"0B5F2E9C", true, ""}, "FF8000BA", "BC5ECB10"},
        {{"0B5F2E9C", true, "11"}, "FF8C60BA", "BC5ECB10"},
        {{"0190787228", false, "11"}, "FF8C60BA", "BC5ECB10"},
        {{"110B5F2E9C", true, "11"}, "FF8C60BA", "BC5ECB10"},
        {{"110B5F2E9C", true, "12"}, nullptr, nullptr},  // two version bytes that differ
        {{"0B5F2E9C", true, "1"}, nullptr, nullptr},
        {{"0B5F2E9C", false, ""}, nullptr, nullptr},
        {{"4294967296", false, ""}, nullptr, nullptr},  // beyond 32 bits
        {{"4294967295", false, ""}, "FF801EF7", "BDEF7BC0"},
        {{"0B5F2E9", true, ""}, nullptr, nullptr},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.typed.number) + (k.typed.hex ? " hex" : " decimal") +
                     " version \"" + k.typed.version + "\"");
        Fill(d, k.typed);
        EXPECT_EQ(d.okButton->isEnabled(), k.block1 != nullptr);
        EXPECT_EQ(dialog.clone().has_value(), k.block1 != nullptr);
        if (k.block1 == nullptr) {
            EXPECT_FALSE(d.problemLabel->text().isEmpty());
            EXPECT_EQ(Str(d.block1Label->text()), "--------");
            continue;
        }
        EXPECT_EQ(Str(d.block1Label->text()), k.block1);
        EXPECT_EQ(Str(d.block2Label->text()), k.block2);
        EXPECT_EQ(Str(d.configLabel->text()), "00148040 (EM4100)");
        EXPECT_TRUE(d.problemLabel->text().isEmpty());
    }
}

class Em4100CloneTest : public ::testing::Test {
protected:
    void SetUp() override {
        form = ShownRecordedWindow(log, prompter, &endpoint, SiteKeys());
        ASSERT_FALSE(form->startupFailed());
        log.sent.clear();
    }
    void TearDown() override { setDialogRunner({}); }

    const MainWindowControls& c() const { return form->controls(); }

    // Presses the clone button with the dialog filled in and confirmed (or cancelled).
    void Clone(const Typed& typed, bool confirm = true) {
        setDialogRunner([&](QDialog& dialog) {
            auto* clone = dynamic_cast<Em4100CloneDialog*>(&dialog);
            EXPECT_NE(clone, nullptr) << "another dialog opened";
            if (clone == nullptr) {
                return int{QDialog::Rejected};
            }
            Fill(clone->controls(), typed);
            (confirm ? clone->controls().okButton : clone->controls().cancelButton)->click();
            return clone->result();
        });
        c().card.cloneEm4100Button->click();
        setDialogRunner({});
    }

    // The reader's result arrives and the event loop runs.
    void Answer(std::uint8_t code, std::uint8_t status) {
        endpoint->Receive(Result(code, status));
        QApplication::processEvents();
    }

    std::vector<std::string> Sent() const {
        std::vector<std::string> sent;
        for (const auto& datagram : log.sent) {
            sent.push_back(core::BytesToHex(datagram.bytes));
        }
        return sent;
    }
    std::string Memo() const { return Str(c().card.reportMemo->toPlainText()); }

    RecordingEndpoint::Log log;
    RecordingPrompter prompter;
    RecordingEndpoint* endpoint = nullptr;
    std::unique_ptr<MainWindow> form;
};

TEST_F(Em4100CloneTest, WritesBlocksOneAndTwoThenTheConfigurationEachAfterTheReadersAnswer) {
    const struct {
        bool withPassword;
        std::string options;  // the options byte and the card password it announces
    } cases[] = {{false, "00"},
                 {true,
                  "02"
                  "2468ace0"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.withPassword ? "with the card password" : "without a password");
        log.sent.clear();
        prompter.messages.clear();
        c().card.withPasswordBox->setChecked(k.withPassword);
        c().card.reportMemo->setPlainText("earlier report");
        Clone({"1122334455", true, ""});
        EXPECT_TRUE(prompter.confirmations.empty()) << "the EM4100 block risks nothing";
        const std::vector<std::string> writes{
            "220000" + k.options + "0200" + "ff8c6529" + kGuard,
            "220000" + k.options + "0400" + "8c94a940" + kGuard,
            "200000" + k.options + "00148040" + kGuard,
        };
        ASSERT_EQ(Sent(), std::vector<std::string>(writes.begin(), writes.begin() + 1))
            << "one write until the reader answers";
        EXPECT_EQ(Memo(), "克隆EM4100：正在写块1……");

        Answer(0x22, 0);
        ASSERT_EQ(Sent(), std::vector<std::string>(writes.begin(), writes.begin() + 2));
        EXPECT_EQ(Memo(), kResultLine + "\n克隆EM4100：块1已写入\n克隆EM4100：正在写块2……");
        Answer(0x22, 0);
        ASSERT_EQ(Sent(), writes);
        EXPECT_EQ(Memo(), kResultLine + "\n克隆EM4100：块2已写入\n克隆EM4100：正在写配置块……");
        Answer(0x20, 0);
        EXPECT_EQ(Sent(), writes);
        EXPECT_EQ(Memo(), kResultLine +
                              "\n克隆EM4100：配置块已写入\n克隆EM4100：完成，块1 FF8C6529、块2 "
                              "8C94A940、配置块 00148040 已写入");
        // Each result shows its box, as every card result does.
        std::vector<std::string> boxes;
        for (const QString& box : prompter.messages) {
            boxes.push_back(Str(box));
        }
        EXPECT_EQ(boxes, (std::vector<std::string>{"写卡成功！", "写卡成功！", "写配值块成功！"}));

        Answer(0x22, 0);
        EXPECT_EQ(Sent().size(), 3u) << "a finished clone sends nothing more";
    }
}

TEST_F(Em4100CloneTest, AFailedWriteOrAnotherCommandEndsTheClone) {
    // The reader refuses block 2: the configuration block is never written.
    Clone({"0190787228", false, ""});
    Answer(0x21, 0);  // a read's result is not the write's
    EXPECT_EQ(Sent().size(), 1u);
    Answer(0x22, 0);
    Answer(0x22, 3);
    EXPECT_EQ(Sent().size(), 2u);
    EXPECT_NE(Memo().find("克隆EM4100：块2未写入，克隆已停止"), std::string::npos) << Memo();
    Answer(0x22, 0);
    EXPECT_EQ(Sent().size(), 2u) << "a stopped clone takes no later result";

    // The operator's own command while a write waits: its result is not taken for the clone's.
    log.sent.clear();
    Clone({"0B5F2E9C", true, ""});
    ASSERT_EQ(Sent().size(), 1u);
    c().card.changePasswordButton->click();
    ASSERT_EQ(Sent().size(), 2u);
    EXPECT_EQ(Sent()[1].substr(0, 2), "23");
    EXPECT_NE(Memo().find("克隆EM4100：已因另一卡操作而停止"), std::string::npos) << Memo();
    Answer(0x22, 0);
    EXPECT_EQ(Sent().size(), 2u);
}

TEST_F(Em4100CloneTest, ThePanelsChecksRunBeforeAnythingIsSent) {
    Clone({"0190787228", false, ""}, false);
    EXPECT_TRUE(log.sent.empty()) << "cancelled";

    c().card.onlyCardBox->setChecked(true);
    c().card.cardNumberEdit->setText("0B5F2E9C");  // as a swipe leaves it: 8 digits
    c().card.reportMemo->setPlainText("earlier report");
    Clone({"0190787228", false, ""});
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(Str(prompter.messages[0]), "卡号长度不足");
    EXPECT_TRUE(log.sent.empty());
    EXPECT_EQ(Memo(), "earlier report");

    // With the whole number the clone is for that card only, all three writes.
    prompter.messages.clear();
    c().card.cardNumberEdit->setText("804001020304");
    Clone({"0190787228", false, ""});
    Answer(0x22, 0);
    Answer(0x22, 0);
    const std::vector<std::string> sent = Sent();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0],
              "22000001804001020304"
              "0200"
              "ff8000ba" +
                  kGuard);
    EXPECT_EQ(sent[1],
              "22000001804001020304"
              "0400"
              "bc5ecb10" +
                  kGuard);
    EXPECT_EQ(sent[2],
              "20000001804001020304"
              "00148040" +
                  kGuard);
}

// A write whose answer never comes ends the run, and an answer that comes after that is ignored:
// it could be the result of anything the operator sends next.
TEST(Em4100CloneRunTest, AWriteWithoutAnswerEndsTheRun) {
    std::vector<protocol::Outgoing> sent;
    std::vector<std::string> told;
    Em4100CloneRun::Services services;
    services.send = [&sent](const protocol::Outgoing& command) { sent.push_back(command); };
    services.tell = [&told](const QString& text) { told.push_back(Str(text)); };
    const core::Ipv4Address reader{10, 0, 0, 1};
    std::vector<Em4100CloneRun::Step> steps{{{reader, {0x22, 1}}, 0x22, "块1"},
                                            {{reader, {0x22, 2}}, 0x22, "块2"}};
    Em4100CloneRun run(steps, QStringLiteral("done"), services, std::chrono::milliseconds(30),
                       nullptr);
    run.start();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(run.running());
    QTest::qWait(120);
    EXPECT_FALSE(run.running());
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back(), "克隆EM4100：块1没有应答，克隆已停止");
    run.takeResult(0x22, 0);
    EXPECT_EQ(sent.size(), 1u);

    // An answer in time moves it on, and the next write waits anew.
    run.start();
    QTest::qWait(10);
    run.takeResult(0x22, 0);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[2].bytes, (std::vector<std::uint8_t>{0x22, 2}));
    QTest::qWait(120);
    EXPECT_EQ(told.back(), "克隆EM4100：块2没有应答，克隆已停止");

    // A send the endpoint refuses ends the run and goes on to the error display.
    services.send = [](const protocol::Outgoing&) { throw std::runtime_error("unreachable"); };
    Em4100CloneRun refused(steps, QStringLiteral("done"), services, std::chrono::milliseconds(30),
                           nullptr);
    EXPECT_THROW(refused.start(), std::runtime_error);
    EXPECT_FALSE(refused.running());
    EXPECT_EQ(told.back(), "克隆EM4100：块1未能发出，克隆已停止");
}

}  // namespace
}  // namespace t55::ui
