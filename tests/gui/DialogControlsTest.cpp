// The dialogs' control tables against the widgets the dialogs build.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <set>
#include <string>

#include "GuiDoubles.h"
#include "ui/BlockChoiceDialog.h"
#include "ui/CrossGatewaySettingsDialog.h"
#include "ui/CrossGatewayTargetHostDialog.h"
#include "ui/OldModelSettingsDialog.h"
#include "ui/OldModelTargetHostDialog.h"

namespace t55::ui {
namespace {

using t55::testing::NoHostLookups;
using t55::testing::RecordingPrompter;

// Every entry names exactly one object of its type, and that object is the entry's member; every
// named widget of the dialog is some entry's member; every push button runs a handler.
template <class Dialog>
void ExpectTableDescribes(const Dialog& dialog) {
    SCOPED_TRACE(dialog.metaObject()->className());
    std::set<const QObject*> listed;
    std::set<const QObject*> handled;
    for (const auto& entry : Dialog::controlTable()) {
        SCOPED_TRACE(std::string(entry.objectName) + " " + entry.member);
        QObject* member = entry.widget(dialog.controls());
        ASSERT_NE(member, nullptr);
        int named = 0;
        for (QObject* object : dialog.template findChildren<QObject*>(entry.objectName)) {
            if (object->metaObject()->inherits(entry.type)) {
                ++named;
                EXPECT_EQ(object, member);
            }
        }
        EXPECT_EQ(named, 1);
        EXPECT_TRUE(listed.insert(member).second) << "listed twice";
        if (entry.handler != nullptr) {
            handled.insert(member);
        }
    }
    for (const QWidget* widget : dialog.template findChildren<QWidget*>()) {
        const QString name = widget->objectName();
        if (name.isEmpty() || name.startsWith(QStringLiteral("qt_")) ||
            widget->window() != &dialog) {
            continue;
        }
        EXPECT_TRUE(listed.contains(widget)) << name.toStdString() << " is in no entry";
        if (qobject_cast<const QPushButton*>(widget) != nullptr) {
            EXPECT_TRUE(handled.contains(widget)) << name.toStdString() << " runs nothing";
        }
    }
}

TEST(DialogControlTables, EachTableDescribesItsDialog) {
    RecordingPrompter prompter;
    CrossGatewaySettingsDialog crossGateway(prompter, NoHostLookups(), {}, nullptr);
    OldModelSettingsDialog oldModel(prompter, NoHostLookups(), {}, nullptr);
    CrossGatewayTargetHostDialog crossGatewayHost(prompter, NoHostLookups(), nullptr);
    OldModelTargetHostDialog oldModelHost(prompter, NoHostLookups(), nullptr);
    BlockChoiceDialog blockChoice(prompter, QStringLiteral("2468ACE0"), nullptr);
    // Shown, so that widgets made only on first show (a combo box's list) are looked at too.
    for (QDialog* dialog : std::initializer_list<QDialog*>{
             &crossGateway, &oldModel, &crossGatewayHost, &oldModelHost, &blockChoice}) {
        dialog->show();
    }
    QApplication::processEvents();
    ExpectTableDescribes(crossGateway);
    ExpectTableDescribes(oldModel);
    ExpectTableDescribes(crossGatewayHost);
    ExpectTableDescribes(oldModelHost);
    ExpectTableDescribes(blockChoice);
}

}  // namespace
}  // namespace t55::ui
