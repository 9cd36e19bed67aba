// The EM4100 clone end to end: an operator gives a virtual T5577 an EM4100 card number from the
// window's card panel, across the veth pair to a t55sim site, then swipes the card and reads the
// number in the report memo; a card in password mode takes the panel's card password.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "E2eSupport.h"
#include "ui/Em4100CloneDialog.h"
#include "ui/MainWindow.h"

namespace t55 {
namespace {

using namespace e2e;

class Em4100CloneJourneyTest : public SiteTest {
protected:
    // Aims the addressing line at the site's one reader, 10.55.0.7, machine 3.
    std::unique_ptr<ui::MainWindow> ConsoleAtTheReader() {
        auto form = StartConsole(SiteKeys());
        const ui::MainWindowControls& c = form->controls();
        const char* const octets[] = {"10", "55", "0", "7"};
        for (std::size_t i = 0; i < 4; ++i) {
            c.destinationOctets[i]->setText(octets[i]);
        }
        c.broadcastBox->setChecked(false);
        c.machineNumberEdit->setText("3");
        return form;
    }

    // Presses the clone button, gives the number in decimal, and waits for the clone to end.
    QString CloneDecimal(const ui::MainWindowControls& c, const char* number) {
        ClickAnswering<ui::Em4100CloneDialog>(c.card.cloneEm4100Button,
                                              [number](const ui::Em4100CloneControls& d) {
                                                  d.decimalButton->setChecked(true);
                                                  d.numberEdit->setText(number);
                                                  d.okButton->click();
                                              });
        WaitUntil([&] {
            const QString memo = c.card.reportMemo->toPlainText();
            return memo.contains(QStringLiteral("完成")) || memo.contains(QStringLiteral("停止"));
        });
        return c.card.reportMemo->toPlainText();
    }

    // The card's page 0 as the site's reader holds it.
    json Page0() {
        const auto states = site->States(1);
        return states.size() == 1 ? states[0]["card"]["page0"] : json();
    }

    // Swipes the card lying in the reader's field and waits for its report line.
    QString SwipeTheCard(const ui::MainWindowControls& c) {
        c.card.reportMemo->clear();
        site->Send("swipe 3 field");
        WaitUntil([&] { return c.card.reportMemo->toPlainText().contains("物理卡号"); });
        return c.card.reportMemo->toPlainText();
    }
};

TEST_F(Em4100CloneJourneyTest, ACloneFromTheWindowSwipesWithItsNumber) {
    site = StartSite({"--reader", "ip=10.55.0.7,machine=3,serial=1-2-3-4,card=t5577",
                      "--write-guard", "13579BDF"});
    auto form = ConsoleAtTheReader();
    const ui::MainWindowControls& c = form->controls();

    const QString memo = CloneDecimal(c, "0190787228");
    EXPECT_TRUE(memo.endsWith(
        QStringLiteral("克隆EM4100：完成，块1 FF8000BA、块2 BC5ECB10、配置块 00148040 已写入")))
        << memo.toStdString() << site->Errors();
    // Each write went out after the reader's answer to the one before: three writes, three
    // results, in order.
    std::vector<std::string> commands;
    for (const json& line : site->Received()) {
        const std::string command = line.value("command", "");
        if (line.contains("reader") &&
            (command == "write-blocks" || command == "write-config-block")) {
            commands.push_back(command);
        }
    }
    EXPECT_EQ(commands,
              (std::vector<std::string>{"write-blocks", "write-blocks", "write-config-block"}));
    std::vector<std::string> boxes;
    for (const QString& box : prompter.messages) {
        boxes.push_back(box.toStdString());
    }
    EXPECT_EQ(boxes, (std::vector<std::string>{"写卡成功！", "写卡成功！", "写配值块成功！"}));
    const json page0 = Page0();
    ASSERT_TRUE(page0.is_array()) << site->Errors();
    EXPECT_EQ(page0[0], "00148040");
    EXPECT_EQ(page0[1], "ff8000ba");
    EXPECT_EQ(page0[2], "bc5ecb10");

    const QString swiped = SwipeTheCard(c);
    EXPECT_TRUE(swiped.startsWith(QStringLiteral("接收：读卡器IP地址[10.55.0.7],机号[3],")))
        << swiped.toStdString();
    EXPECT_TRUE(swiped.endsWith(QStringLiteral(",物理卡号[0190787228]"))) << swiped.toStdString();
    EXPECT_EQ(c.card.cardNumberEdit->text(), QStringLiteral("0B5F2E9C"));
    EXPECT_TRUE(prompter.errors.empty());
    EXPECT_TRUE(prompter.confirmations.empty()) << "the EM4100 block asks nothing";
}

TEST_F(Em4100CloneJourneyTest, ACardInPasswordModeIsClonedWithThePanelsPassword) {
    site = StartSite({"--reader",
                      "ip=10.55.0.7,machine=3,serial=1-2-3-4,card=t5577,card-config=000880F8,"
                      "card-password=2468ACE0",
                      "--write-guard", "13579BDF"});
    auto form = ConsoleAtTheReader();
    const ui::MainWindowControls& c = form->controls();

    // Without the password the card refuses the first write, and nothing more is sent.
    QString memo = CloneDecimal(c, "0190787228");
    EXPECT_TRUE(memo.endsWith(QStringLiteral("克隆EM4100：块1未写入，克隆已停止")))
        << memo.toStdString() << site->Errors();
    EXPECT_EQ(ReaderLines(*site, "write-config-block").size(), 0u);

    c.card.withPasswordBox->setChecked(true);
    c.card.passwordEdit->setText("2468ACE0");
    memo = CloneDecimal(c, "0190787228");
    EXPECT_TRUE(memo.endsWith(QStringLiteral("已写入"))) << memo.toStdString() << site->Errors();
    EXPECT_EQ(Page0()[0], "00148040") << "the EM4100 block has no password bit";
    EXPECT_TRUE(SwipeTheCard(c).endsWith(QStringLiteral(",物理卡号[0190787228]")));
}

}  // namespace
}  // namespace t55
