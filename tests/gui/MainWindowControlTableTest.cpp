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

#include "GuiDoubles.h"
#include "ui/MainWindowControlTable.h"

namespace t55::ui {
namespace {

using t55::testing::RecordingEndpoint;
using t55::testing::RecordingPrompter;
using t55::testing::ShownRecordedWindow;

std::string Str(const QString& text) {
    return text.toStdString();
}

// The window's own named controls; Qt names the inner parts of its widgets "qt_...".
QList<QWidget*> NamedControls(const QWidget& window) {
    QList<QWidget*> named;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->objectName().isEmpty() && !widget->objectName().startsWith("qt_")) {
            named << widget;
        }
    }
    return named;
}

// One row of either table, with its control looked up in the window.
struct Row {
    std::string name;  // "Button27 card readButton"
    QString objectName;
    QObject* control;
    const QMetaObject* type;
    bool handled;
    bool handlerNamed;
};

template <class Entry, class Controls>
void AddRows(std::vector<Row>& rows, std::span<const Entry> table, const Controls& controls,
             const char* where) {
    for (const Entry& entry : table) {
        rows.push_back({std::string(entry.objectName) + " " + where + " " + entry.member,
                        QString::fromLatin1(entry.objectName), entry.widget(controls), entry.type,
                        entry.handler != nullptr, entry.handlerName != nullptr});
    }
}

class MainWindowControlTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        form = ShownRecordedWindow(log, prompter);
        AddRows(rows, mainWindowControlTable(), form->controls(), "window");
        AddRows(rows, cardPanelControlTable(), form->controls().cardPanel->controls(), "card");
    }

    RecordingEndpoint::Log log;
    RecordingPrompter prompter;
    std::unique_ptr<MainWindow> form;
    std::vector<Row> rows;
};

TEST_F(MainWindowControlTableTest, EachRowNamesExactlyOneControlOfItsTypeAndItIsTheMember) {
    QSet<QString> names;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(names.contains(row.objectName)) << "listed twice";
        names << row.objectName;

        QList<QObject*> found;
        for (QObject* object : form->findChildren<QObject*>(row.objectName)) {
            if (object->metaObject()->inherits(row.type)) {
                found << object;
            }
        }
        ASSERT_EQ(found.size(), 1);
        EXPECT_EQ(found.front(), row.control);
    }
}

TEST_F(MainWindowControlTableTest, EveryNamedControlOfTheWindowHasARow) {
    QSet<QString> listed;
    for (const Row& row : rows) {
        listed << row.objectName;
    }
    const QList<QWidget*> named = NamedControls(*form);
    EXPECT_GT(named.size(), 100);
    for (const QWidget* control : named) {
        EXPECT_TRUE(listed.contains(control->objectName()))
            << Str(control->objectName()) << " " << control->metaObject()->className();
    }
}

TEST_F(MainWindowControlTableTest, EveryButtonHasAHandlerAndOnlyButtonsAndListsHaveOne) {
    QSet<const QObject*> handled;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.handled, row.handlerNamed);
        if (!row.handled) {
            continue;
        }
        handled << row.control;
        // connectHandlers wires clicks of buttons and check boxes and activations of lists only.
        EXPECT_TRUE(qobject_cast<const QAbstractButton*>(row.control) != nullptr ||
                    qobject_cast<const QComboBox*>(row.control) != nullptr);
    }
    for (const QPushButton* button : form->findChildren<QPushButton*>()) {
        EXPECT_TRUE(handled.contains(button)) << Str(button->objectName()) << " does nothing";
    }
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
