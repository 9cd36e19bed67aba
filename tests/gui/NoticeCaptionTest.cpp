// The network notice over the display-text row: drawn over the row until the operator turns to
// the row (mouse or focus) or its time is up, then behind the row's controls, with its whole
// text in the caption's tooltip and in the status line; the caption's text stays the notice.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "GuiDoubles.h"
#include "core/HexText.h"
#include "ui/Facilities.h"
#include "ui/MainWindow.h"
#include "ui/NoticeCaption.h"
#include "ui/ReaderTableModel.h"
#include "ui/StatusLine.h"
#include "ui/TargetHostRangeDialog.h"

namespace t55::ui {
namespace {

using t55::testing::RecordingEndpoint;
using t55::testing::RecordingPrompter;
using t55::testing::ShownRecordedWindow;
using t55::testing::Str;

// Whether `caption` is painted after (over) `control` among their parent's children.
bool Over(const QWidget* caption, const QWidget* control) {
    const QObjectList stack = caption->parentWidget()->children();
    return stack.indexOf(caption) > stack.indexOf(control);
}

class NoticeOverTheRowTest : public ::testing::Test {
protected:
    void SetUp() override {
        form = ShownRecordedWindow(log, prompter);
        // An old reader, selected, and its dialog confirmed unchanged: the first notice.
        form->session().handleDatagram(core::ParseHexPairs("f10a000007ffffff00c0a801640500"
                                                           "01020304")
                                           .value());
        c().readerRows->select(0);
        setDialogRunner([](QDialog& dialog) {
            dialog.findChild<QPushButton*>("Button1")->click();
            return dialog.result();
        });
        c().changeSettingsButton->click();
        QApplication::processEvents();
        ASSERT_EQ(Str(c().displayTextLabel->text()), Str(kNetParamsSentNotice));
    }

    void TearDown() override { setDialogRunner({}); }

    const MainWindowControls& c() const { return form->controls(); }

    RecordingEndpoint::Log log;
    RecordingPrompter prompter;
    std::unique_ptr<MainWindow> form;
};

TEST_F(NoticeOverTheRowTest, TurningToTheRowPutsTheNoticeBehindItAndOnTheStatusLine) {
    enum class Turn { Mouse, Focus };
    struct Case {
        const char* what;
        Turn turn;
        QWidget* control;
    };
    const std::vector<Case> cases{
        {"the mouse into the text field", Turn::Mouse, c().displayTextEdit},
        {"the mouse onto the sound box", Turn::Mouse, c().displaySoundBox},
        {"the mouse onto the send button", Turn::Mouse, c().twoLineTextButton},
        {"the focus into the text field", Turn::Focus, c().displayTextEdit},
        {"the focus into the sound list", Turn::Focus, c().displaySoundCombo},
    };
    const QRect captionPlace(8, 22, 46, 24);  // as the layout puts it
    for (const Case& turn : cases) {
        SCOPED_TRACE(turn.what);
        QLabel* const caption = c().displayTextLabel;
        QWidget* const control = turn.control;
        // Elsewhere first, so that the turn is a change; a notice anew each time.
        c().exitButton->setFocus();
        QTest::mouseMove(c().exitButton, c().exitButton->rect().center());
        QApplication::processEvents();
        form->statusLine().showMessage({});
        c().changeSettingsButton->click();
        QApplication::processEvents();
        ASSERT_TRUE(Over(caption, control)) << "drawn over the row";
        EXPECT_TRUE(caption->geometry().intersects(control->geometry())) << "whole, over the row";
        EXPECT_TRUE(form->statusLine().messageLabel()->text().isEmpty());

        if (turn.turn == Turn::Mouse) {
            QTest::mouseMove(control, control->rect().center());
        } else {
            control->setFocus();
        }
        QApplication::processEvents();
        EXPECT_FALSE(Over(caption, control)) << "behind the row's controls";
        EXPECT_EQ(caption->geometry(), captionPlace) << "in its own place, beside the text";
        EXPECT_EQ(Str(caption->text()), Str(kNetParamsSentNotice)) << "the caption stays";
        EXPECT_EQ(Str(caption->toolTip()), Str(kNetParamsSentNotice));
        EXPECT_EQ(Str(form->statusLine().messageLabel()->text()), Str(kNetParamsSentNotice));
        EXPECT_TRUE(form->statusLine().messageLabel()->isVisible());
    }
}

// The operator's other work in the window leaves the notice where it is.
TEST_F(NoticeOverTheRowTest, WorkOutsideTheRowLeavesTheNoticeOverIt) {
    QLabel* const caption = c().displayTextLabel;
    c().legacyFourLineTextButton->setFocus();  // in the group, under the row
    c().machineNumberEdit->setFocus();
    QTest::mouseMove(c().relayOnButton, c().relayOnButton->rect().center());
    QApplication::processEvents();
    EXPECT_TRUE(Over(caption, c().displayTextEdit));
    EXPECT_TRUE(form->statusLine().messageLabel()->text().isEmpty());
}

// The window's notice with a shorter time, as its services allow: once it is up, the notice is
// behind the row and on the status line, without the operator doing anything.
TEST(NoticeInTheWindow, StepsBackWhenTheWindowsTimeForItIsUp) {
    RecordingEndpoint::Log log;
    RecordingPrompter prompter;
    MainWindowServices services = t55::testing::RecordedServices(log, prompter);
    services.noticeShownFor = std::chrono::milliseconds(1);
    MainWindow form(std::move(services));
    form.show();
    QApplication::processEvents();
    const MainWindowControls& c = form.controls();
    setDialogRunner([](QDialog& dialog) {
        // All readers, to 10.55.0.1, the MAC found by the readers.
        auto& batch = dynamic_cast<TargetHostRangeDialog&>(dialog);
        batch.controls().allReadersRadioButton->setChecked(true);
        const char* octets[] = {"10", "55", "0", "1"};
        for (std::size_t i = 0; i < 4; ++i) {
            batch.controls().targetHostIpOctets[i]->setText(QString::fromLatin1(octets[i]));
        }
        batch.controls().okButton->click();
        return dialog.result();
    });
    c.crossGatewayHostsButton->click();
    setDialogRunner({});
    ASSERT_EQ(Str(c.displayTextLabel->text()), Str(kTargetHostSentNotice));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !form.statusLine().messageLabel()->text().isEmpty(); }, 5000));
    EXPECT_EQ(Str(form.statusLine().messageLabel()->text()), Str(kTargetHostSentNotice));
    EXPECT_FALSE(Over(c.displayTextLabel, c.displayTextEdit));
    EXPECT_EQ(Str(c.displayTextLabel->toolTip()), Str(kTargetHostSentNotice));
}

// On the row as the window builds it, without the window: the notice's time is up.
TEST(NoticeCaption, StepsBackWhenItsTimeIsUpAndAgainAfterTheNextNotice) {
    RecordingPrompter prompter;
    QWidget form;
    const MainWindowControls c =
        buildMainWindowControls(&form, t55::testing::IdleCardPanel(prompter));
    form.show();
    QApplication::processEvents();
    NoticeCaption notice(*c.displayTextLabel, std::chrono::milliseconds(1));
    EXPECT_EQ(NoticeCaption::kShownFor, std::chrono::seconds(15));
    std::vector<QWidget*> row{c.displayTextEdit, c.displaySoundBox, c.displaySoundCombo,
                              c.twoLineTextButton, c.fourLineTextButton};
    EXPECT_EQ(notice.row(), row) << "the controls on the caption's line, and no others";

    QSignalSpy steppedBack(&notice, &NoticeCaption::steppedBack);
    for (const QString& text : {kNetParamsSentNotice, kTargetHostSentNotice}) {
        notice.show(text);
        EXPECT_TRUE(notice.inFront());
        EXPECT_TRUE(Over(c.displayTextLabel, c.displayTextEdit));
        ASSERT_TRUE(steppedBack.wait(5000));
        EXPECT_FALSE(notice.inFront());
        EXPECT_FALSE(Over(c.displayTextLabel, c.displayTextEdit));
        EXPECT_EQ(Str(steppedBack.takeFirst().at(0).toString()), Str(text));
        EXPECT_EQ(Str(c.displayTextLabel->text()), Str(text));
        EXPECT_EQ(Str(c.displayTextLabel->toolTip()), Str(text));
        // Behind the row the caption takes the mouse again, for its tooltip.
        EXPECT_FALSE(c.displayTextLabel->testAttribute(Qt::WA_TransparentForMouseEvents));
    }
}

}  // namespace
}  // namespace t55::ui
