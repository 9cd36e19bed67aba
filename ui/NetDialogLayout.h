// What the network-parameter dialogs share in their layout: the fixed dialog window in the
// console's font, rows of four octet boxes joined by "." and of six MAC boxes joined by "-".
#pragma once

#include <QString>
#include <array>

class QDialog;
class QLineEdit;
class QWidget;

namespace t55::ui {

// Caption, fixed client size, the font "宋体" at 14 pixels (with CJK fall-backs).
void setUpParameterDialog(QDialog* dialog, const QString& caption, int width, int height);
// Four boxes of three characters named prefix + first ... prefix + first + 3, from x on.
std::array<QLineEdit*, 4> makeOctetBoxes(QWidget* parent, const char* prefix, int first, int x,
                                         int y);
// Six boxes of `length` characters named prefix + first ..., from x on.
std::array<QLineEdit*, 6> makeMacBoxes(QWidget* parent, const char* prefix, int first, int x, int y,
                                       int length);
// Shown greyed, not editable.
void makeReadOnly(QLineEdit* edit);

}  // namespace t55::ui
