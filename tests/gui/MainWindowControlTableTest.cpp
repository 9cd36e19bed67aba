// The main window's control table against the window itself: every row names one control that
// is its member, every named control has a row, and every button is wired to a handler.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ControlTableCheck.h"
#include "GuiDoubles.h"
#include "ui/MainWindowControlTable.h"

namespace t55::ui {
namespace {

using t55::testing::RecordingEndpoint;
using t55::testing::RecordingPrompter;
using t55::testing::ShownRecordedWindow;
using t55::testing::Str;

class MainWindowControlTableTest : public ::testing::Test {
protected:
    void SetUp() override { form = ShownRecordedWindow(log, prompter); }

    RecordingEndpoint::Log log;
    RecordingPrompter prompter;
    std::unique_ptr<MainWindow> form;
};

// The window's table and the card panel's together describe every control of the window.
TEST_F(MainWindowControlTableTest, TheTablesDescribeEveryControlOfTheWindow) {
    std::vector<t55::testing::ControlRow> rows;
    t55::testing::AppendRows(rows, mainWindowControlTable(), form->controls());
    t55::testing::AppendRows(rows, cardPanelControlTable(), form->controls().cardPanel->controls());
    t55::testing::ExpectRowsDescribe(*form, rows);
}

TEST_F(MainWindowControlTableTest, EnterPressesNoButtonOfTheMainWindow) {
    const QList<QPushButton*> buttons = form->findChildren<QPushButton*>();
    ASSERT_FALSE(buttons.isEmpty());
    for (QPushButton* button : buttons) {
        SCOPED_TRACE(Str(button->objectName()));
        EXPECT_FALSE(button->isDefault());
        EXPECT_FALSE(button->autoDefault());
        QSignalSpy clicks(button, &QAbstractButton::clicked);
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Return);
        QTest::keyClick(button, Qt::Key_Enter);
        EXPECT_EQ(clicks.count(), 0);
    }
    // Nor does Enter in a field press one for it.
    QTest::keyClick(form->controls().machineNumberEdit, Qt::Key_Return);
    QTest::keyClick(form->controls().displayTextEdit, Qt::Key_Return);
    EXPECT_TRUE(log.sent.empty());
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_TRUE(prompter.errors.empty());
    EXPECT_TRUE(form->isVisible());
}

}  // namespace
}  // namespace t55::ui
