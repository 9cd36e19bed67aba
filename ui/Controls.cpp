// Making the windows' controls.
#include "ui/Controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace t55::ui {

// Creates child widgets at fixed positions. Each function makes one widget under the given parent,
// which owns and deletes it, then sets its name, its geometry in the parent's coordinates and any
// options of its type. No layout is involved, so a resized parent moves nothing. Nothing is shown
// here either: the controls appear with a parent that is shown afterwards, while one added to a
// visible parent stays hidden until it is shown.
QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, int x, int y, int width,
                  int height) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(x, y, width, height);
    return label;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& text, int x, int y,
                        int width, int height) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(x, y, width, height);
    return button;
}

QLineEdit* makeEdit(QWidget* parent, const char* name, const QString& text, int maxLength, int x,
                    int y, int width, int height) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    // Passing 0 to setMaxLength() would leave an edit that can hold no text at all, so kNoLimit
    // skips the call.
    if (maxLength != kNoLimit) {
        edit->setMaxLength(maxLength);
    }
    edit->setText(text);
    edit->setGeometry(x, y, width, height);
    return edit;
}

QCheckBox* makeCheckBox(QWidget* parent, const char* name, const QString& text, int x, int y,
                        int width, int height) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(x, y, width, height);
    return box;
}

QComboBox* makeComboBox(QWidget* parent, const char* name, bool editable, int x, int y, int width,
                        int height) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    combo->setEditable(editable);
    if (editable) {
        // What the operator types is a value for this one command, not a new entry.
        combo->setInsertPolicy(QComboBox::NoInsert);
    }
    combo->setGeometry(x, y, width, height);
    return combo;
}

QGroupBox* makeGroupBox(QWidget* parent, const char* name, const QString& title, int x, int y,
                        int width, int height) {
    auto* group = new QGroupBox(title, parent);
    group->setObjectName(QString::fromLatin1(name));
    group->setGeometry(x, y, width, height);
    return group;
}

// Goes through makeLabel() with an empty name, so a separator cannot be looked up by name.
QLabel* makeSeparator(QWidget* parent, const QString& text, int x, int y, int width, int height) {
    QLabel* label = makeLabel(parent, "", text, x, y, width, height);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// Radio buttons under the same parent exclude one another, so the parent decides which buttons
// form one choice. Two independent choices need two parents, such as two group boxes.
QRadioButton* makeRadioButton(QWidget* parent, const char* name, const QString& text, int x, int y,
                              int width, int height) {
    auto* button = new QRadioButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(x, y, width, height);
    return button;
}

}  // namespace t55::ui
