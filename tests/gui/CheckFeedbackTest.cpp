// What the operator sees when a check refuses a command: the box first, then the edit emptied,
// selected or with the caret at its end, and focused.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "GuiDoubles.h"
#include "core/Validation.h"
#include "protocol/NetParams.h"
#include "ui/BlockChoiceDialog.h"
#include "ui/CheckFeedback.h"
#include "ui/CrossGatewaySettingsDialog.h"
#include "ui/CrossGatewayTargetHostDialog.h"
#include "ui/MainWindow.h"
#include "ui/OldModelSettingsDialog.h"
#include "ui/OldModelTargetHostDialog.h"

namespace t55::ui {
namespace {

using core::Field;
using core::FieldAction;
using core::FieldBox;
using t55::testing::NoHostLookups;
using t55::testing::RecordingEndpoint;
using t55::testing::RecordingPrompter;
using t55::testing::ShownRecordedWindow;

// How an edit looks: its text, what of it is selected, where the caret is, whether it has the
// window's focus.
struct EditState {
    QString text;
    // In a memo the text comes from QTextCursor, which gives a line break inside the selection as
    // U+2029 and not as a newline.
    QString selected;
    // No real caret has the position -1, so a state left at its defaults cannot equal one read
    // from an edit.
    int caret = -1;
    bool focused = false;
    // Compares the four members together, so one EXPECT_EQ covers text, selection, caret and
    // focus.
    bool operator==(const EditState&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EditState. Without it a failed comparison would print raw bytes in place of the fields.
void PrintTo(const EditState& s, std::ostream* out) {
    *out << "{\"" << s.text.toStdString() << "\", selected \"" << s.selected.toStdString()
         << "\", caret " << s.caret << (s.focused ? ", focused}" : ", not focused}");
}

// Focus is read through the window's focusWidget(), which remembers the child that last got the
// focus even while the window is not the active one. hasFocus() would also need an active window,
// and that depends on the desktop the test runs on.
EditState StateOf(const QLineEdit& edit) {
    return {edit.text(), edit.selectedText(), edit.cursorPosition(),
            edit.window()->focusWidget() == &edit};
}

// textCursor() returns a copy, so reading the state here cannot move the memo's caret or change
// its selection.
EditState StateOf(const QPlainTextEdit& edit) {
    const QTextCursor cursor = edit.textCursor();
    return {edit.toPlainText(), cursor.selectedText(), cursor.position(),
            edit.window()->focusWidget() == &edit};
}

class MainWindowChecks : public ::testing::Test {
protected:
    void SetUp() override { form = ShownRecordedWindow(log, prompter); }

    RecordingEndpoint::Log log;
    // Declared before the form, so it is destroyed after it: the form shows its boxes through this
    // prompter for as long as it lives.
    RecordingPrompter prompter;
    std::unique_ptr<MainWindow> form;
};

// Drives one shared window through the cases: reset the five addressing edits, spoil one, run the
// check, then compare the edit as it was behind the box with what it became afterwards.
TEST_F(MainWindowChecks, AFailedCommandCheckShowsItsBoxThenMarksAndFocusesTheEdit) {
    const MainWindowControls& c = form->controls();
    struct Case {
        const char* what;
        QLineEdit* edit;
        QString typed;
        QString message;
        EditState after;
    };
    // The expected states tell two treatments apart: a wrong text stays and is fully selected,
    // with the caret at its end ("256" gives caret 3), while blanks count as empty and are wiped,
    // so "   " ends as "" with caret 0. The numbers sit one above their limits, 65536 and 256.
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
        // The window is shared by the cases, so the bad text of the last case must go first.
        // Otherwise the check could refuse that edit and show its message in place of the one
        // expected here.
        for (QLineEdit* edit : {c.machineNumberEdit, c.destinationOctets[0], c.destinationOctets[1],
                                c.destinationOctets[2], c.destinationOctets[3]}) {
            edit->setText(edit == c.machineNumberEdit ? "00000" : "1");
        }
        test.edit->setText(test.typed);
        // setText leaves the caret at the end, which is also where a refused edit ends up.
        // Starting from 0 makes a caret that moves too early visible behind the box.
        test.edit->setCursorPosition(0);
        // The focus starts on an edit outside the addressing line, so finding it on the tested
        // edit later proves that the refusal moved it.
        c.displayTextEdit->setFocus();
        prompter.messages.clear();
        std::vector<EditState> behindTheBox;
        // Runs while the box is up and takes a snapshot of the edit. It refers to locals of this
        // round, so it is set anew in each one.
        prompter.whileShown = [&] { behindTheBox.push_back(StateOf(*test.edit)); };

        EXPECT_FALSE(form->passes(core::CheckReaderCommand(form->addressingLine())));

        EXPECT_EQ(prompter.messages, std::vector<QString>{test.message});
        // An assertion and not an expectation, because the next check reads element 0. It also
        // shows that just one box appeared.
        ASSERT_EQ(behindTheBox.size(), 1u);
        EXPECT_EQ(behindTheBox[0], (EditState{test.typed, "", 0, false}))
            << "the edit changes only once the box is closed";
        EXPECT_EQ(StateOf(*test.edit), test.after);
    }
    EXPECT_TRUE(prompter.errors.empty());
}

// The counterpart of the refusal test: no message, and focus and text as they were. The blank
// before 12 stays in the edit and also reaches the addressing line, so nothing trims it on the
// way.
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
    // The test types no octets, so these are the ones the window opens with. They are still read
    // from the edits although broadcast is ticked.
    EXPECT_EQ(line.octets, (std::array<std::string, 4>{"192", "168", "1", "218"}));
    EXPECT_EQ(line.machine, " 12");
}

// In every window, the edit a check refuses is the one whose text is wrong. The windows are
// driven by their controls' object names only: type into some edits, tick some boxes, press a
// button; the box must say what the check says and the focus go to the spoiled edit.
struct Spoiled {
    const char* what;
    // Pairs of object name and text, typed in order, so a later pair for the same edit replaces an
    // earlier one. The edits not listed keep what the window opened with.
    std::vector<std::pair<const char*, QString>> typed;
    // Ticked after the typing. Check boxes and radio buttons can both be named here, since they
    // are looked up as QAbstractButton.
    std::vector<const char*> ticked;
    const char* button;
    QString message;
    const char* refused;  // the edit that gets the focus; nullptr: the focus stays where it was
};

// The search goes through nested children and matches both name and class, so a control of another
// class counts as missing. T appears only in the return type and has to be given at the call. The
// exception puts the missing name into the test's failure, where a null pointer would crash the
// run.
template <class T>
T* Named(QWidget& window, const char* name) {
    T* child = window.findChild<T*>(QString::fromLatin1(name));
    if (child == nullptr) {
        throw std::logic_error(std::string("no control ") + name);
    }
    return child;
}

// Tries a memo first and falls back to a line edit, so one table can spoil both kinds. A name that
// fits neither ends in the exception of Named.
void Type(QWidget& window, const char* name, const QString& text) {
    if (auto* memo = window.findChild<QPlainTextEdit*>(QString::fromLatin1(name))) {
        memo->setPlainText(text);
        return;
    }
    Named<QLineEdit>(window, name)->setText(text);
}

// Runs each case in a new window from open, which must hold valid values apart from what the case
// spoils: the check has to get as far as the spoiled edit, and exactly one message may appear.
void ExpectRefusals(const std::function<std::unique_ptr<QWidget>()>& open,
                    RecordingPrompter& prompter, const std::vector<Spoiled>& cases) {
    for (const Spoiled& test : cases) {
        SCOPED_TRACE(test.what);
        const std::unique_ptr<QWidget> window = open();
        window->show();
        // Lets the events queued by show() be handled before the controls are touched, so that a
        // late one does not disturb the focus read below.
        QApplication::processEvents();
        for (const auto& [name, text] : test.typed) {
            Type(*window, name, text);
        }
        for (const char* name : test.ticked) {
            Named<QAbstractButton>(*window, name)->setChecked(true);
        }
        // Read after typing and ticking, right before the press. click() called from code does not
        // give the button the focus as a mouse press could, so a later change comes from the
        // refusal.
        QWidget* focusBefore = window->focusWidget();
        // Drops whatever was shown while the window was opened and filled, so the comparison below
        // sees only what the press caused.
        prompter.messages.clear();

        Named<QPushButton>(*window, test.button)->click();

        EXPECT_EQ(prompter.messages, std::vector<QString>{test.message});
        QWidget* focused = window->focusWidget();
        if (test.refused == nullptr) {
            EXPECT_EQ(focused, focusBefore);
        } else {
            // A failed assertion leaves this helper, and with it the remaining cases, before the
            // null pointer can be used.
            ASSERT_NE(focused, nullptr);
            EXPECT_EQ(focused->objectName().toStdString(), test.refused);
        }
    }
    // Nothing here clears the errors, so one check after the loop covers all the cases.
    EXPECT_TRUE(prompter.errors.empty());
}

// Shared by the main window and the block choice dialog. The advice wants the first byte of the
// password to be even: in 13000000 that byte is 13, which is odd, and 12000000 makes it 12.
const QString kOddAdvice = QStringLiteral(
    "由于T55系列卡片设计的缺陷，为了防止卡片在刷卡中配置值被篡改后不能恢复，建议密码的左边第一个字"
    "节只能为双数，则13000000改为12000000");

TEST(RefusedEdit, MainWindowAndCardPanel) {
    RecordingEndpoint::Log log;
    RecordingPrompter prompter;
    const auto open = [&]() -> std::unique_ptr<QWidget> {
        auto window = ShownRecordedWindow(log, prompter);
        // Gives the focus a known start on an edit that no case below expects to be refused. The
        // case without an edit compares against it, and in the others the focus has to leave it.
        Named<QLineEdit>(*window, "Edit8")->setFocus();
        return window;
    };
    // Several buttons serve more than one case, and the ticks decide which check is reached:
    // Button27 refuses the card number with CheckBox17 ticked, the password with CheckBox3 and
    // CheckBox4, and the missing block choice with nothing ticked. The password 13000000 has its
    // full eight digits, so its odd first byte is what gets it refused.
    ExpectRefusals(
        open, prompter,
        {
            {"machine number", {{"Edit2", ""}}, {}, "Button8", "机号不能为空", "Edit2"},
            {"first octet", {{"Edit3", "256"}}, {}, "Button8", "输入不能大于255", "Edit3"},
            {"last octet", {{"Edit6", "x"}}, {}, "Button8", "输入必须为数字", "Edit6"},
            {"relay time", {{"Edit7", ""}}, {}, "Button1", "时间长输入框不能为空", "Edit7"},
            {"administrator password",
             {{"Edit13", "12345"}},
             {},
             "Button24",
             "密码长度不足6位",
             "Edit13"},
            {"host port",
             {{"Edit12", "0"}},
             {},
             "Button13",
             "端口输入错误，必须为不大于65535的数字！",
             "Edit12"},
            {"card number",
             {{"Edit1", "123"}},
             {"CheckBox17"},
             "Button27",
             "卡号长度不足",
             "Edit1"},
            {"password of reading",
             {{"Edit16", "123"}},
             {"CheckBox3", "CheckBox4"},
             "Button27",
             "旧密码长度不足",
             "Edit16"},
            {"no block to read: no edit", {}, {}, "Button27", "请选择需要读出的块!", nullptr},
            {"block data",
             {{"Memo1", "12"}},
             {"CheckBox5"},
             "Button28",
             "数据长度不足，请补足数据!",
             "Memo1"},
            {"initial password",
             {{"Edit18", "13000000"}},
             {"CheckBox16"},
             "Button16",
             kOddAdvice,
             "Edit18"},
            {"old card password", {{"Edit14", "1"}}, {}, "Button26", "旧密码长度不足", "Edit14"},
            {"new card password", {{"Edit15", "1"}}, {}, "Button26", "新密码长度不足", "Edit15"},
        });
}

TEST(RefusedEdit, BlockChoiceDialog) {
    RecordingPrompter prompter;
    const auto open = [&]() -> std::unique_ptr<QWidget> {
        return std::make_unique<BlockChoiceDialog>(prompter, QStringLiteral("5A3C9E71"), nullptr);
    };
    // The two cases isolate two rules. 1234 is too short but begins with the even byte 12, while
    // 13000000 is long enough but begins with the odd byte 13.
    ExpectRefusals(
        open, prompter,
        {
            {"password length",
             {{"Edit1", "1234"}},
             {"CheckBox13"},
             "Button2",
             "密码长度不足8位",
             "Edit1"},
            {"odd password", {{"Edit1", "13000000"}}, {}, "Button2", kOddAdvice, "Edit1"},
        });
}

TEST(RefusedEdit, CrossGatewaySettingsDialog) {
    RecordingPrompter prompter;
    // A full set of values that the dialog's checks accept, so that in each case only the text
    // typed over them can be refused.
    protocol::ReaderNetSettings settings;
    settings.machineNo = "00258";
    settings.readerIp = {"010", "055", "000", "007"};
    settings.subnetMask = {"255", "255", "255", "000"};
    settings.hostIp = {"010", "055", "000", "100"};
    settings.hostMac = {"02", "00", "0A", "37", "00", "01"};
    settings.gatewayIp = {"010", "055", "000", "001"};
    settings.gatewayMac = {"02", "00", "0A", "37", "FF", "FE"};
    settings.factorySerial = "254-000-001-002";
    const auto open = [&]() -> std::unique_ptr<QWidget> {
        return std::make_unique<CrossGatewaySettingsDialog>(prompter, NoHostLookups(), settings,
                                                            nullptr);
    };
    const QString notHex = QStringLiteral("输入必须为十六进制字母或数字");
    // 224 is a valid octet but one above the limit of 223 for a first octet, so the range message
    // appears and not the one for 255. G is the first letter past the hexadecimal digits. The MAC
    // cases also tick a radio button before the press, and the look-up case has a button of its
    // own.
    ExpectRefusals(
        open, prompter,
        {
            {"machine number", {{"Edit1", ""}}, {}, "Button1", "机号不能为空", "Edit1"},
            {"port", {{"Edit2", "x"}}, {}, "Button1", "端口号必须为数字", "Edit2"},
            {"reader address", {{"EditIp3", "x"}}, {}, "Button1", "输入必须为数字", "EditIp3"},
            {"mask", {{"EditIp8", "256"}}, {}, "Button1", "输入不能大于255", "EditIp8"},
            {"target host", {{"EditIp9", ""}}, {}, "Button1", "输入不能为空", "EditIp9"},
            {"gateway", {{"EditIp16", "x"}}, {}, "Button1", "输入必须为数字", "EditIp16"},
            {"host MAC", {{"EditMac2", "G"}}, {"RadioButton6"}, "Button1", notHex, "EditMac2"},
            {"gateway MAC", {{"EditMac12", "G"}}, {"RadioButton4"}, "Button1", notHex, "EditMac12"},
            {"first octet",
             {{"EditIp1", "224"}},
             {},
             "Button1",
             "请指定一个介于1 和 223之间的数值",
             "EditIp1"},
            {"gateway look-up",
             {{"EditIp14", ""}},
             {},
             "Button6",
             "网关IP地址输入不能为空",
             "EditIp14"},
        });
}

TEST(RefusedEdit, OldModelSettingsDialog) {
    RecordingPrompter prompter;
    protocol::OldReaderNetSettings settings;
    settings.machineNo = "00005";
    settings.readerIp = {"010", "000", "000", "007"};
    settings.subnetMask = {"255", "255", "255", "000"};
    settings.hostIp = {"192", "168", "1", "100"};
    settings.factorySerial = "001-002-003-004";
    const auto open = [&]() -> std::unique_ptr<QWidget> {
        return std::make_unique<OldModelSettingsDialog>(prompter, NoHostLookups(), settings,
                                                        nullptr);
    };
    // The first octet is tried at the lower end here: 0 is a number and not above 255, so only the
    // range from 1 to 223 can refuse it.
    ExpectRefusals(
        open, prompter,
        {
            {"machine number", {{"Edit1", "65536"}}, {}, "Button1", "机号不能大于65535", "Edit1"},
            {"reader address", {{"Edit3", "x"}}, {}, "Button1", "输入必须为数字", "Edit3"},
            {"mask", {{"Edit9", ""}}, {}, "Button1", "输入不能为空", "Edit9"},
            {"target host", {{"Edit13", "256"}}, {}, "Button1", "输入不能大于255", "Edit13"},
            {"first octet",
             {{"Edit2", "0"}},
             {},
             "Button1",
             "请指定一个介于1 和 223之间的数值",
             "Edit2"},
        });
}

TEST(RefusedEdit, TargetHostDialogs) {
    RecordingPrompter prompter;
    // A valid range of machine numbers. It is typed before a case's own text, so a case can still
    // spoil Edit1 or Edit2.
    const std::vector<std::pair<const char*, QString>> range{{"Edit1", "1"}, {"Edit2", "5"}};
    const auto withRange = [&](std::vector<std::pair<const char*, QString>> typed) {
        typed.insert(typed.begin(), range.begin(), range.end());
        return typed;
    };
    // Builds the typing list for a dialog whose target host starts at the edit numbered first: the
    // range, four valid octets, then the case's own text. For host(9, {{"Edit12", ""}}) Edit9 to
    // Edit12 get 10, 55, 0 and 1, and then Edit12 is emptied again.
    const auto host = [&](int first, std::vector<std::pair<const char*, QString>> typed) {
        static const char* const names[] = {"Edit9", "Edit10", "Edit11", "Edit12", "Edit13"};
        const QString octets[] = {"10", "55", "0", "1"};
        std::vector<std::pair<const char*, QString>> all = withRange({});
        for (int i = 0; i < 4; ++i) {
            // first must be 9 or 10. With 10 the last index is 10 - 9 + 3 = 4, the end of the five
            // names; 11 would read past it.
            all.emplace_back(names[first - 9 + i], octets[i]);
        }
        // The spoiled text has to come last, or the valid values would overwrite it.
        all.insert(all.end(), typed.begin(), typed.end());
        return all;
    };
    const auto cross = [&]() -> std::unique_ptr<QWidget> {
        auto dialog =
            std::make_unique<CrossGatewayTargetHostDialog>(prompter, NoHostLookups(), nullptr);
        // Valid bytes for the six MAC edits, typed when the dialog opens, so the MAC case only has
        // to spoil one of them.
        for (const char* name : {"Edit3", "Edit4", "Edit5", "Edit6", "Edit7", "Edit8"}) {
            Type(*dialog, name, "0A");
        }
        return dialog;
    };
    ExpectRefusals(
        cross, prompter,
        {
            {"first machine number",
             host(9, {{"Edit1", ""}}),
             {},
             "Button2",
             "启始机号输入框不能为空！",
             "Edit1"},
            {"last machine number",
             host(9, {{"Edit2", "a"}}),
             {},
             "Button2",
             "机号输入只能为数字，请重新输入！",
             "Edit2"},
            {"target host", host(9, {{"Edit12", ""}}), {}, "Button2", "输入不能为空", "Edit12"},
            {"host MAC",
             host(9, {{"Edit5", "G"}}),
             {"RadioButton6"},
             "Button2",
             "输入必须为十六进制字母或数字",
             "Edit5"},
        });
    const auto old = [&]() -> std::unique_ptr<QWidget> {
        return std::make_unique<OldModelTargetHostDialog>(prompter, NoHostLookups(), nullptr);
    };
    // The target host starts at Edit10 in this dialog, hence host(10, ...), and its last octet is
    // Edit13.
    ExpectRefusals(
        old, prompter,
        {
            {"first machine number",
             host(10, {{"Edit1", "65536"}}),
             {},
             "Button2",
             "机号不能大于65535，请重新输入！",
             "Edit1"},
            {"target host", host(10, {{"Edit10", ""}}), {}, "Button2", "输入不能为空", "Edit10"},
            {"last octet of the target host",
             host(10, {{"Edit13", "256"}}),
             {},
             "Button2",
             "输入不能大于255",
             "Edit13"},
        });
}

// A window of its own for the rest: an edit in a group box, a memo, a button, and the window's
// table of the two fields they hold.
class CheckFeedback : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        auto* group = new QGroupBox(window.get());
        // Placed in the group box and not directly in the window, so focusing it must also work
        // for a nested edit.
        edit = new QLineEdit("12345", group);
        memo = new QPlainTextEdit("line one\nline two", window.get());
        other = new QLineEdit(window.get());
        button = new QPushButton(window.get());
        // Has to follow the creation of the widgets, since the table is built from their pointers.
        // The edit named other and the button are left out on purpose, to serve as widgets the
        // table does not know.
        edits = FieldEdits({{Field::MachineNumber, {edit}}, {Field::BlockData, {memo}}});
        window->show();
        // Keeps the focus away from the two edits under test, so any focus on them comes from the
        // code being tested.
        other->setFocus();
        QApplication::processEvents();
    }

    RecordingPrompter prompter;
    // Owns the widgets below through Qt's parent relation. The plain pointers are valid as long as
    // this window lives and must not be deleted by a test.
    std::unique_ptr<QWidget> window;
    QLineEdit* edit = nullptr;
    QPlainTextEdit* memo = nullptr;
    QLineEdit* other = nullptr;
    QPushButton* button = nullptr;
    FieldEdits edits;
};

TEST_F(CheckFeedback, EachActionOnALineEditAndOnAMemo) {
    struct Case {
        FieldBox field;
        FieldAction action;
        EditState after;
    };
    // The memo's end is 17: eight characters, one line break and eight more. Its selected text has
    // U+2029 where the text has a newline. None differs from Focus in the last member only, since
    // it leaves the focus where it was.
    const std::vector<Case> cases{
        {Field::MachineNumber, FieldAction::Empty, {"", "", 0, true}},
        {Field::MachineNumber, FieldAction::SelectAll, {"12345", "12345", 5, true}},
        {Field::MachineNumber, FieldAction::CaretToEnd, {"12345", "", 5, true}},
        {Field::MachineNumber, FieldAction::Focus, {"12345", "", 0, true}},
        {Field::MachineNumber, FieldAction::None, {"12345", "", 0, false}},
        {Field::BlockData, FieldAction::Empty, {"", "", 0, true}},
        {Field::BlockData,
         FieldAction::SelectAll,
         {"line one\nline two", QStringLiteral("line one\u2029line two"), 17, true}},
        {Field::BlockData, FieldAction::CaretToEnd, {"line one\nline two", "", 17, true}},
        {Field::BlockData, FieldAction::None, {"line one\nline two", "", 0, false}},
    };
    // Takes both ways to the edit, handed over directly or looked up by field in the table, and
    // expects the same result from them.
    for (const bool byTable : {false, true}) {
        for (const Case& test : cases) {
            const bool onMemo = test.field.field == Field::BlockData;
            SCOPED_TRACE(std::string(onMemo ? "memo " : "edit ") +
                         std::to_string(static_cast<int>(test.action)) +
                         (byTable ? ", found in the table" : ", given"));
            edit->setText("12345");
            // setText moves the caret to the end, which would hide whether CaretToEnd did
            // anything. The memo needs no such line, as setPlainText puts its caret back to the
            // start.
            edit->setCursorPosition(0);
            memo->setPlainText("line one\nline two");
            other->setFocus();
            prompter.messages.clear();
            std::vector<EditState> behindTheBox;
            prompter.whileShown = [&] {
                behindTheBox.push_back(onMemo ? StateOf(*memo) : StateOf(*edit));
            };

            const core::CheckFailure failure{"message", test.field, test.action};
            if (byTable) {
                EXPECT_FALSE(passes(prompter, window.get(), failure, edits));
            } else {
                // The cast gives the two branches a common type; pointers to the two edit classes
                // do not convert to each other.
                showCheckFailure(prompter, window.get(), failure,
                                 onMemo ? static_cast<QWidget*>(memo) : edit);
            }

            EXPECT_EQ(prompter.messages, std::vector<QString>{"message"});
            ASSERT_EQ(behindTheBox.size(), 1u);
            EXPECT_FALSE(behindTheBox[0].focused) << "the edit changes only once the box is closed";
            EXPECT_EQ(onMemo ? StateOf(*memo) : StateOf(*edit), test.after);
        }
    }
}

TEST_F(CheckFeedback, ATableThatDoesNotFitItsFieldsIsRefusedWhenMade) {
    using Row = FieldEdits::Row;
    // Each table breaks one rule: a field appears once, its widgets are edits and not null, and
    // their number fits the field. An address does not take one box, and a MAC does not take four.
    const std::vector<std::pair<const char*, std::vector<Row>>> tables{
        {"a field twice", {{Field::MachineNumber, {edit}}, {Field::MachineNumber, {other}}}},
        {"a button for an edit", {{Field::RelayTime, {button}}}},
        {"a missing edit", {{Field::RelayTime, {nullptr}}}},
        {"one box of an address", {{Field::DestinationAddress, {edit}}}},
        {"four boxes of a MAC", {{Field::HostMac, {edit, other, edit, other}}}},
    };
    for (const auto& [what, rows] : tables) {
        EXPECT_THROW(FieldEdits{rows}, std::logic_error) << what;
    }
    // A table that is accepted: four boxes for an address, with a memo among them and one edit
    // used twice. Boxes count from 0, so box 3 is the fourth, the memo.
    EXPECT_EQ(FieldEdits({{Field::DestinationAddress, {edit, other, edit, memo}}})
                  .editOf({Field::DestinationAddress, 3}),
              memo);
}

TEST_F(CheckFeedback, AFieldTheWindowLacksShowsOnlyItsMessage) {
    // The table has no relay time, no port and no address; a button is no edit.
    for (const FieldBox field : {FieldBox{Field::RelayTime}, FieldBox{Field::HostPort},
                                 FieldBox{Field::DestinationAddress, 3}}) {
        SCOPED_TRACE(static_cast<int>(field.field));
        EXPECT_FALSE(passes(prompter, window.get(),
                            core::CheckFailure{"m", field, FieldAction::Empty}, edits));
    }
    // The failure names a field the table does have, but this call gets only the button, so the
    // line edit must keep its text despite the Empty action.
    showCheckFailure(prompter, window.get(), {"m", Field::MachineNumber, FieldAction::Empty},
                     button);
    showCheckFailure(prompter, window.get(), {"m", std::nullopt, FieldAction::None}, nullptr);
    // Three messages from the loop and one from each of the two direct calls.
    EXPECT_EQ(prompter.messages, (std::vector<QString>(5, "m")));
    EXPECT_EQ(edit->text(), "12345");
    EXPECT_EQ(window->focusWidget(), other);
}

TEST_F(CheckFeedback, PassesOnlyWhenThereIsNoFailure) {
    edit->setText("70000");
    // The edit already holds 70000, yet this passes: the function looks only at the failure it is
    // handed and does not check the text itself.
    EXPECT_TRUE(passes(prompter, window.get(), std::nullopt, edits));
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_EQ(window->focusWidget(), other);

    // Now the verdict comes from the real check. 70000 is above 65535, so the text stays, fully
    // selected, with the caret at 5.
    EXPECT_FALSE(
        passes(prompter, window.get(), core::CheckMachineNo(edit->text().toStdString()), edits));
    EXPECT_EQ(prompter.messages, std::vector<QString>{"机号不能大于65535"});
    EXPECT_EQ(StateOf(*edit), (EditState{"70000", "70000", 5, true}));
}

}  // namespace
}  // namespace t55::ui
