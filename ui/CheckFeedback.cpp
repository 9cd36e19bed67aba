// What the operator sees when a check refuses a command.
#include "ui/CheckFeedback.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <QTextCursor>
#include <QWidget>
#include <algorithm>
#include <stdexcept>
#include <string>

#include "ui/Facilities.h"
#include "ui/Logging.h"

namespace t55::ui {

namespace {

bool IsEdit(const QWidget* widget) {
    return qobject_cast<const QLineEdit*>(widget) != nullptr ||
           qobject_cast<const QPlainTextEdit*>(widget) != nullptr;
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

FieldEdits::FieldEdits(std::vector<Row> rows) : rows_(std::move(rows)) {
    for (auto row = rows_.begin(); row != rows_.end(); ++row) {
        const std::string which = "field " + std::to_string(static_cast<int>(row->field));
        if (std::any_of(rows_.begin(), row, [&](const Row& r) { return r.field == row->field; })) {
            throw std::logic_error("the " + which + " is listed twice");
        }
        if (row->boxes.size() != core::BoxCount(row->field)) {
            throw std::logic_error("the " + which + " has " + std::to_string(row->boxes.size()) +
                                   " boxes, not " + std::to_string(core::BoxCount(row->field)));
        }
        if (!std::all_of(row->boxes.begin(), row->boxes.end(), IsEdit)) {
            throw std::logic_error("a box of the " + which + " is no edit");
        }
    }
}

QWidget* FieldEdits::editOf(core::FieldBox box) const {
    for (const Row& row : rows_) {
        if (row.field == box.field) {
            return box.part < row.boxes.size() ? row.boxes[box.part] : nullptr;
        }
    }
    return nullptr;
}

void showCheckFailure(Prompter& prompter, QWidget* parent, const core::CheckFailure& failure,
                      QWidget* edit) {
    if (failure.field && !IsEdit(edit)) {
        // A window whose table lacks a field its checks name: the operator still reads why
        // nothing was sent.
        qCWarning(lcUi) << "no edit for the refused field" << static_cast<int>(failure.field->field)
                        << "part" << failure.field->part;
        edit = nullptr;
    }
    // The box runs an event loop of its own, in which the edit's window could go away.
    const QPointer<QWidget> guarded(failure.field ? edit : nullptr);
    prompter.showMessage(parent, QString::fromStdString(failure.message));
    if (guarded.isNull()) {
        return;
    }
    if (auto* line = qobject_cast<QLineEdit*>(guarded.data())) {
        Apply(*line, failure.action);
    } else {
        Apply(*qobject_cast<QPlainTextEdit*>(guarded.data()), failure.action);
    }
}

bool passes(Prompter& prompter, QWidget* parent, const core::CheckResult& result,
            const FieldEdits& edits) {
    if (!result) {
        return true;
    }
    showCheckFailure(prompter, parent, *result,
                     result->field ? edits.editOf(*result->field) : nullptr);
    return false;
}

}  // namespace t55::ui
