// What the operator sees when a check refuses a command: the check's message in a modal box, then
// the offending edit emptied or selected and given the focus.
#pragma once

#include "core/Validation.h"

class QWidget;

namespace t55::ui {

class Prompter;

// Shows the failure's message (parent: `parent`) and, once the box is closed, applies the
// failure's action to the edit of `window` (a QLineEdit or QPlainTextEdit) whose object name is
// failure.field, and gives that edit the focus; with FieldAction::None the edit is left alone and
// the field may be empty. A field that names no edit of `window` is a programming error:
// std::logic_error, before any box is shown.
void ShowCheckFailure(Prompter& prompter, QWidget* parent, const core::CheckFailure& failure,
                      const QWidget& window);

// True when the check passed; otherwise shows the failure as ShowCheckFailure does and returns
// false, so a handler reads `if (!Passes(...)) return;`.
bool Passes(Prompter& prompter, QWidget* parent, const core::CheckResult& result,
            const QWidget& window);

}  // namespace t55::ui
