// What the operator sees when a check refuses a command: the check's message in a modal box, then
// the offending edit emptied or selected and given the focus.
#pragma once

#include <initializer_list>
#include <vector>

#include "core/Validation.h"

class QWidget;

namespace t55::ui {

class Prompter;

// A window's table of the fields its checks can refuse: for each field, the edit of each of its
// boxes (four for an address, six for a MAC, one otherwise). The window builds it once from its
// control record, so a check's field reaches its widget without a look-up by name; a table that
// does not fit its fields is refused when the window is made.
class FieldEdits {
public:
    struct Row {
        core::Field field;
        std::vector<QWidget*> boxes;  // QLineEdit or QPlainTextEdit, one per box
    };

    FieldEdits() = default;
    // Throws std::logic_error for a field listed twice, a box that is no edit, or a number of
    // boxes other than core::BoxCount(field).
    explicit FieldEdits(std::vector<Row> rows);

    // The edit of one box; null when this window has no such field.
    QWidget* editOf(core::FieldBox box) const;

private:
    std::vector<Row> rows_;
};

// The boxes of a row of edits, as FieldEdits::Row takes them.
template <class Edits>
std::vector<QWidget*> boxesOf(const Edits& edits) {
    return std::vector<QWidget*>(edits.begin(), edits.end());
}

// Shows the failure's message (parent: `parent`) and, once the box is closed, applies the
// failure's action to `edit` (a QLineEdit or QPlainTextEdit) and gives it the focus. With
// FieldAction::None, with a failure that names no field, or without an edit, only the message
// is shown.
void showCheckFailure(Prompter& prompter, QWidget* parent, const core::CheckFailure& failure,
                      QWidget* edit);

// True when the check passed; otherwise shows the failure on the edit that `edits` holds for its
// field and returns false, so a handler reads `if (!passes(...)) return;`.
bool passes(Prompter& prompter, QWidget* parent, const core::CheckResult& result,
            const FieldEdits& edits);

}  // namespace t55::ui
