// What the operator sees when a check refuses a command: the box first, then the edit emptied,
// selected or with the caret at its end, and focused.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "GuiDoubles.h"
#include "core/Validation.h"
#include "ui/CheckFeedback.h"
#include "ui/MainWindow.h"

namespace t55::ui {
namespace {

using t55::testing::RecordingEndpoint;
using t55::testing::RecordingPrompter;
using t55::testing::ShownRecordedWindow;

// How an edit looks: its text, what of it is selected, where the caret is, whether it has the
// window's focus.
struct EditState {
    QString text;
    QString selected;
    int caret = -1;
    bool focused = false;
    bool operator==(const EditState&) const = default;
};

void PrintTo(const EditState& s, std::ostream* out) {
    *out << "{\"" << s.text.toStdString() << "\", selected \"" << s.selected.toStdString()
         << "\", caret " << s.caret << (s.focused ? ", focused}" : ", not focused}");
}

EditState StateOf(const QLineEdit& edit) {
    return {edit.text(), edit.selectedText(), edit.cursorPosition(),
            edit.window()->focusWidget() == &edit};
}

EditState StateOf(const QPlainTextEdit& edit) {
    const QTextCursor cursor = edit.textCursor();
    return {edit.toPlainText(), cursor.selectedText(), cursor.position(),
            edit.window()->focusWidget() == &edit};
}

class MainWindowChecks : public ::testing::Test {
protected:
    void SetUp() override { form = ShownRecordedWindow(log, prompter); }

    RecordingEndpoint::Log log;
    RecordingPrompter prompter;
    std::unique_ptr<MainWindow> form;
};

TEST_F(MainWindowChecks, AFailedCommandCheckShowsItsBoxThenMarksAndFocusesTheEdit) {
    const MainWindowControls& c = form->controls();
    struct Case {
        const char* what;
        QLineEdit* edit;
        QString typed;
        QString message;
        EditState after;
    };
    const std::vector<Case> cases{
        {"a space after the machine number",
         c.machineNumberEdit,
         "12 ",
         "机号必须为数字",
         {"12 ", "12 ", 3, true}},
        {"an empty machine number", c.machineNumberEdit, "", "机号不能为空", {"", "", 0, true}},
        {"a machine number above 65535",
         c.machineNumberEdit,
         "65536",
         "机号不能大于65535",
         {"65536", "65536", 5, true}},
        {"blanks in the third octet",
         c.destinationOctets[2],
         "   ",
         "输入不能为空",
         {"", "", 0, true}},
        {"the first octet above 255",
         c.destinationOctets[0],
         "256",
         "输入不能大于255",
         {"256", "256", 3, true}},
        {"a letter in the last octet",
         c.destinationOctets[3],
         "2l8",
         "输入必须为数字",
         {"2l8", "2l8", 3, true}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        for (QLineEdit* edit : {c.machineNumberEdit, c.destinationOctets[0], c.destinationOctets[1],
                                c.destinationOctets[2], c.destinationOctets[3]}) {
            edit->setText(edit == c.machineNumberEdit ? "00000" : "1");
        }
        test.edit->setText(test.typed);
        test.edit->setCursorPosition(0);
        c.displayTextEdit->setFocus();
        prompter.messages.clear();
        std::vector<EditState> behindTheBox;
        prompter.whileShown = [&] { behindTheBox.push_back(StateOf(*test.edit)); };

        EXPECT_FALSE(form->passes(core::CheckReaderCommand(form->addressingLine())));

        EXPECT_EQ(prompter.messages, std::vector<QString>{test.message});
        ASSERT_EQ(behindTheBox.size(), 1u);
        EXPECT_EQ(behindTheBox[0], (EditState{test.typed, "", 0, false}))
            << "the edit changes only once the box is closed";
        EXPECT_EQ(StateOf(*test.edit), test.after);
    }
    EXPECT_TRUE(prompter.errors.empty());
}

TEST_F(MainWindowChecks, APassedCheckShowsNothingAndTouchesNothing) {
    const MainWindowControls& c = form->controls();
    c.machineNumberEdit->setText(" 12");
    c.broadcastBox->setChecked(true);
    c.displayTextEdit->setFocus();
    EXPECT_TRUE(form->passes(core::CheckReaderCommand(form->addressingLine())));
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_EQ(form->focusWidget(), c.displayTextEdit);
    EXPECT_EQ(c.machineNumberEdit->text(), " 12");

    const core::Addressing line = form->addressingLine();
    EXPECT_TRUE(line.broadcast);
    EXPECT_EQ(line.octets, (std::array<std::string, 4>{"192", "168", "1", "218"}));
    EXPECT_EQ(line.machine, " 12");
}

// A window of its own for the rest: an edit in a group box, a memo, a button, and a dialog
// created first that has an edit of the same name.
class CheckFeedback : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->setObjectName("TFormX");
        dialog = new QDialog(window.get());
        dialogEdit = new QLineEdit("in the dialog", dialog);
        dialogEdit->setObjectName("Edit1");
        auto* group = new QGroupBox(window.get());
        edit = new QLineEdit("12345", group);
        edit->setObjectName("Edit1");
        memo = new QPlainTextEdit("line one\nline two", window.get());
        memo->setObjectName("Memo1");
        other = new QLineEdit(window.get());
        other->setObjectName("Other");
        button = new QPushButton(window.get());
        button->setObjectName("Button1");
        window->show();
        other->setFocus();
        QApplication::processEvents();
    }

    RecordingPrompter prompter;
    std::unique_ptr<QWidget> window;
    QDialog* dialog = nullptr;
    QLineEdit* dialogEdit = nullptr;
    QLineEdit* edit = nullptr;
    QPlainTextEdit* memo = nullptr;
    QLineEdit* other = nullptr;
    QPushButton* button = nullptr;
};

TEST_F(CheckFeedback, EachActionOnALineEditAndOnAMemo) {
    using core::FieldAction;
    struct Case {
        const char* field;
        FieldAction action;
        EditState after;
    };
    const std::vector<Case> cases{
        {"Edit1", FieldAction::Empty, {"", "", 0, true}},
        {"Edit1", FieldAction::SelectAll, {"12345", "12345", 5, true}},
        {"Edit1", FieldAction::CaretToEnd, {"12345", "", 5, true}},
        {"Edit1", FieldAction::None, {"12345", "", 0, false}},
        {"Memo1", FieldAction::Empty, {"", "", 0, true}},
        {"Memo1",
         FieldAction::SelectAll,
         {"line one\nline two", QStringLiteral("line one\u2029line two"), 17, true}},
        {"Memo1", FieldAction::CaretToEnd, {"line one\nline two", "", 17, true}},
        {"Memo1", FieldAction::None, {"line one\nline two", "", 0, false}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.field) + " " + std::to_string(static_cast<int>(test.action)));
        edit->setText("12345");
        edit->setCursorPosition(0);
        memo->setPlainText("line one\nline two");
        other->setFocus();
        prompter.messages.clear();

        ShowCheckFailure(prompter, window.get(), {"message", test.field, test.action}, *window);

        EXPECT_EQ(prompter.messages, std::vector<QString>{"message"});
        const EditState state =
            test.field == std::string("Edit1") ? StateOf(*edit) : StateOf(*memo);
        EXPECT_EQ(state, test.after);
        EXPECT_EQ(dialogEdit->text(), "in the dialog") << "the dialog's edit of the same name";
    }
}

TEST_F(CheckFeedback, AFieldThatNamesNoEditIsAProgrammingErrorAndShowsNoBox) {
    using core::FieldAction;
    for (const char* field : {"Edit9", "Button1", ""}) {
        SCOPED_TRACE(field);
        EXPECT_THROW(
            ShowCheckFailure(prompter, window.get(), {"m", field, FieldAction::Empty}, *window),
            std::logic_error);
        EXPECT_THROW((void)Passes(prompter, window.get(),
                                  core::CheckFailure{"m", field, FieldAction::SelectAll}, *window),
                     std::logic_error);
    }
    EXPECT_THROW(
        ShowCheckFailure(prompter, window.get(), {"m", "Edit9", FieldAction::None}, *window),
        std::logic_error)
        << "a named field must exist even when nothing is done to it";
    EXPECT_TRUE(prompter.messages.empty());

    // Without a field, a failure that changes no edit is only its message.
    ShowCheckFailure(prompter, window.get(), {"m", "", FieldAction::None}, *window);
    EXPECT_EQ(prompter.messages, std::vector<QString>{"m"});
    EXPECT_EQ(window->focusWidget(), other);
}

TEST_F(CheckFeedback, PassesOnlyWhenThereIsNoFailure) {
    auto* edit2 = new QLineEdit("70000", window.get());
    edit2->setObjectName("Edit2");
    edit2->show();
    EXPECT_TRUE(Passes(prompter, window.get(), std::nullopt, *window));
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_EQ(window->focusWidget(), other);

    EXPECT_FALSE(
        Passes(prompter, window.get(), core::CheckMachineNo(edit2->text().toStdString()), *window));
    EXPECT_EQ(prompter.messages, std::vector<QString>{"机号不能大于65535"});
    EXPECT_EQ(StateOf(*edit2), (EditState{"70000", "70000", 5, true}));
}

}  // namespace
}  // namespace t55::ui
