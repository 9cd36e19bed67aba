// What the operator sees when a check refuses a command.
#include "ui/CheckFeedback.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <QTextCursor>
#include <QWidget>
#include <stdexcept>
#include <string>

#include "ui/Facilities.h"

namespace t55::ui {

namespace {

// True when `widget` belongs to `window` itself and not to a dialog (or other window) that
// happens to be its child: dialogs have edits of the same names.
bool BelongsTo(const QWidget* widget, const QWidget& window) {
    for (const QWidget* w = widget->parentWidget(); w != nullptr; w = w->parentWidget()) {
        if (w == &window) {
            return true;
        }
        if (w->isWindow()) {
            return false;
        }
    }
    return false;
}

QWidget* FindEdit(const QWidget& window, const std::string& field) {
    const QString name = QString::fromStdString(field);
    for (QWidget* candidate : window.findChildren<QWidget*>(name)) {
        if ((qobject_cast<QLineEdit*>(candidate) != nullptr ||
             qobject_cast<QPlainTextEdit*>(candidate) != nullptr) &&
            BelongsTo(candidate, window)) {
            return candidate;
        }
    }
    throw std::logic_error("a check names the field \"" + field + "\", which is no edit of " +
                           window.objectName().toStdString() + " " +
                           window.metaObject()->className());
}

void Apply(QLineEdit& edit, core::FieldAction action) {
    switch (action) {
        case core::FieldAction::None: return;
        case core::FieldAction::Empty: edit.clear(); break;
        case core::FieldAction::SelectAll: edit.selectAll(); break;
        case core::FieldAction::CaretToEnd: edit.end(false); break;
        case core::FieldAction::Focus: break;
    }
    edit.setFocus(Qt::OtherFocusReason);
}

void Apply(QPlainTextEdit& edit, core::FieldAction action) {
    switch (action) {
        case core::FieldAction::None: return;
        case core::FieldAction::Empty: edit.clear(); break;
        case core::FieldAction::SelectAll: edit.selectAll(); break;
        case core::FieldAction::CaretToEnd: edit.moveCursor(QTextCursor::End); break;
        case core::FieldAction::Focus: break;
    }
    edit.setFocus(Qt::OtherFocusReason);
}

}  // namespace

void ShowCheckFailure(Prompter& prompter, QWidget* parent, const core::CheckFailure& failure,
                      const QWidget& window) {
    // The box runs an event loop of its own, in which the edit's window could go away.
    QPointer<QWidget> edit;
    if (failure.action != core::FieldAction::None || !failure.field.empty()) {
        edit = FindEdit(window, failure.field);
    }
    prompter.ShowMessage(parent, QString::fromStdString(failure.message));
    if (edit.isNull()) {
        return;
    }
    if (auto* line = qobject_cast<QLineEdit*>(edit.data())) {
        Apply(*line, failure.action);
    } else {
        Apply(*qobject_cast<QPlainTextEdit*>(edit.data()), failure.action);
    }
}

bool Passes(Prompter& prompter, QWidget* parent, const core::CheckResult& result,
            const QWidget& window) {
    if (!result) {
        return true;
    }
    ShowCheckFailure(prompter, parent, *result, window);
    return false;
}

}  // namespace t55::ui
