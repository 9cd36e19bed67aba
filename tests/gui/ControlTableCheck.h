// Checks a window's control tables against the widgets the window builds.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QObject>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace t55::testing {

// One row of a control table, with its member taken from the window's control record.
struct ControlRow {
    std::string name;  // "Button27 readButton", for the failure messages
    const char* objectName;
    QObject* member;
    const QMetaObject* type;
    bool handled;
    bool handlerNamed;
};

template <class Entry, class Controls>
void AppendRows(std::vector<ControlRow>& rows, std::span<const Entry> table,
                const Controls& controls) {
    for (const Entry& entry : table) {
        rows.push_back({std::string(entry.objectName) + " " + entry.member, entry.objectName,
                        entry.widget(controls), entry.type, entry.handler != nullptr,
                        entry.handlerName != nullptr});
    }
}

// Every row names exactly one object of its type in `window`, and it is the row's member, listed
// once; a row runs a handler exactly when it names one, and only buttons, check boxes and lists
// run one; every named widget of the window itself (not of a dialog in it) is some row's member;
// every push button runs a handler.
inline void ExpectRowsDescribe(const QWidget& window, const std::vector<ControlRow>& rows) {
    std::set<const QObject*> listed;
    std::set<const QObject*> handled;
    for (const ControlRow& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NE(row.member, nullptr);
        int named = 0;
        for (QObject* object : window.findChildren<QObject*>(QString::fromLatin1(row.objectName))) {
            if (object->metaObject()->inherits(row.type)) {
                ++named;
                EXPECT_EQ(object, row.member);
            }
        }
        EXPECT_EQ(named, 1);
        EXPECT_TRUE(listed.insert(row.member).second) << "listed twice";
        EXPECT_EQ(row.handled, row.handlerNamed);
        if (row.handled) {
            handled.insert(row.member);
            // connectHandlers wires clicks of buttons and check boxes and activations of lists.
            EXPECT_TRUE(qobject_cast<const QAbstractButton*>(row.member) != nullptr ||
                        qobject_cast<const QComboBox*>(row.member) != nullptr);
        }
    }
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        const QString name = widget->objectName();
        // Qt names the inner parts of its widgets "qt_...".
        if (name.isEmpty() || name.startsWith(QStringLiteral("qt_")) ||
            widget->window() != &window) {
            continue;
        }
        EXPECT_TRUE(listed.contains(widget)) << name.toStdString() << " is in no row";
        if (qobject_cast<const QPushButton*>(widget) != nullptr) {
            EXPECT_TRUE(handled.contains(widget)) << name.toStdString() << " runs nothing";
        }
    }
}

}  // namespace t55::testing
