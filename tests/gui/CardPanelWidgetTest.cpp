// The card panel as a widget of its own: it reads the addressing line it is given at the moment
// a command runs and hands the built command to the send it is given.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <memory>
#include <string>
#include <vector>

#include "GuiDoubles.h"
#include "core/HexText.h"
#include "ui/CardPanel.h"
#include "ui/MainWindowLayout.h"

namespace t55::ui {
namespace {

using t55::testing::RecordingPrompter;

TEST(CardPanelWidget, CommandsUseTheAddressingLineOfTheMomentAndTheGivenSend) {
    RecordingPrompter prompter;
    core::Addressing line;
    std::vector<protocol::Outgoing> sent;
    CardPanelServices services;
    services.addressingLine = [&line] { return line; };
    services.send = [&sent](const protocol::Outgoing& command) { sent.push_back(command); };
    services.prompter = &prompter;
    services.keys.cardPassword = "2468ACE0";

    QWidget window;
    auto* panel = new CardPanel(std::move(services), &window);
    const CardPanelControls& c = panel->controls();
    EXPECT_EQ(c.passwordEdit->text(), "2468ACE0");
    EXPECT_EQ(c.initialPasswordEdit->text(), "2468ACE0");

    line.octets = {"10", "0", "0", "9"};
    line.machine = "7";
    c.page0Blocks[1]->setChecked(true);
    c.reportMemo->setPlainText("earlier report");
    QSignalSpy cleared(panel, &CardPanel::reportCleared);
    panel->readCardBlocks();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].address.Text(), "10.0.0.9");
    EXPECT_EQ(core::BytesToHex(sent[0].bytes), "210700000200");
    EXPECT_TRUE(c.reportMemo->toPlainText().isEmpty());
    EXPECT_EQ(cleared.count(), 1);

    line.broadcast = true;
    panel->changeCardPassword();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].address.Text(), "255.255.255.255");
    EXPECT_TRUE(prompter.messages.empty());
}

}  // namespace
}  // namespace t55::ui
