// What the operator sees when a check refuses a command: the check's message in a modal box, then
// the offending edit emptied or selected and given the focus.
#pragma once

#include "core/Validation.h"

class QWidget;

namespace t55::ui {

class Prompter;

// Shows the failure's message (parent: `parent`) and, once the box is closed, applies the
// failure's action to `edit`, the window's edit of failure.field (a QLineEdit or
// QPlainTextEdit), and gives it the focus. With FieldAction::None the edit is left alone; a
// failure that names no field changes no edit, and `edit` may then be null. A missing edit
// where one is needed, or a widget that is no edit, is a programming error: std::logic_error,
// before any box is shown.
void ShowCheckFailure(Prompter& prompter, QWidget* parent, const core::CheckFailure& failure,
                      QWidget* edit);

// As above, with the edit of failure.field found in `window` itself (not in a dialog that is its
// child). A field that has no edit in `window` is a programming error: std::logic_error, before
// any box is shown.
void ShowCheckFailure(Prompter& prompter, QWidget* parent, const core::CheckFailure& failure,
                      const QWidget& window);

// True when the check passed; otherwise shows the failure as ShowCheckFailure does and returns
// false, so a handler reads `if (!Passes(...)) return;`.
bool Passes(Prompter& prompter, QWidget* parent, const core::CheckResult& result,
            const QWidget& window);

}  // namespace t55::ui
