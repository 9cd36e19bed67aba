// Making the windows' controls: each gets its object name (the name the window's code uses for
// it), its parent, its position and size, and its caption or start text.
#pragma once

#include <QString>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace t55::ui {

// QLineEdit's own default: "no limit" leaves it untouched.
inline constexpr int kNoLimit = 0;

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, int x, int y, int width,
                  int height);
QPushButton* makeButton(QWidget* parent, const char* name, const QString& text, int x, int y,
                        int width, int height);
QLineEdit* makeEdit(QWidget* parent, const char* name, const QString& text, int maxLength, int x,
                    int y, int width, int height);
QCheckBox* makeCheckBox(QWidget* parent, const char* name, const QString& text, int x, int y,
                        int width, int height);

// A combo box; an editable one takes what the operator types as a value, never as a new entry.
QComboBox* makeComboBox(QWidget* parent, const char* name, bool editable, int x, int y, int width,
                        int height);
QGroupBox* makeGroupBox(QWidget* parent, const char* name, const QString& title, int x, int y,
                        int width, int height);
// The separators and units between edits ("." "-" "年"), which have no name of their own.
QLabel* makeSeparator(QWidget* parent, const QString& text, int x, int y, int width, int height);
QRadioButton* makeRadioButton(QWidget* parent, const char* name, const QString& text, int x, int y,
                              int width, int height);

}  // namespace t55::ui
