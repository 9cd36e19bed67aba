// How the dialogs' push buttons answer Enter. Qt makes every push button of a dialog auto-default
// and, when the dialog is shown, the first of them its default button, which Enter in any edit
// then presses: a look-up button would replace what the operator typed, OK would confirm half-typed
// values. The console's dialogs have no default button; only where a button holds the focus on
// purpose does Enter press it.
#pragma once

class QDialog;
class QPushButton;

namespace t55::ui {

// No push button of `dialog` is its default or auto-default button, so Enter outside a button
// presses nothing. Call once all of its buttons exist.
void removeDefaultButtons(QDialog* dialog);

// Enter (the main key or the keypad's) presses `button` while it holds the focus, and only then.
void pressOnEnterWhileFocused(QPushButton* button);

}  // namespace t55::ui
