// Making the windows' controls: each gets its object name (the name the window's code uses for
// it), its parent, its position and size, and its caption or start text.
#pragma once

#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace t55::ui {

// QLineEdit's own default: "no limit" leaves it untouched.
inline constexpr int kNoLimit = 0;

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int x, int y, int width,
                  int height);
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text, int x, int y,
                        int width, int height);
QLineEdit* MakeEdit(QWidget* parent, const char* name, const QString& text, int maxLength, int x,
                    int y, int width, int height);
QCheckBox* MakeCheckBox(QWidget* parent, const char* name, const QString& text, int x, int y,
                        int width, int height);

}  // namespace t55::ui
