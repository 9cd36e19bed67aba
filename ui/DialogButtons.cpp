// How the dialogs' push buttons answer Enter.
#include "ui/DialogButtons.h"

#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>

namespace t55::ui {

namespace {

// The keys QDialog itself takes for its default button.
bool IsEnter(const QKeyEvent& key) {
    const Qt::KeyboardModifiers modifiers = key.modifiers();
    return (key.key() == Qt::Key_Return && modifiers == Qt::NoModifier) ||
           (key.key() == Qt::Key_Enter &&
            (modifiers == Qt::NoModifier || modifiers == Qt::KeypadModifier));
}

class EnterPressesButton final : public QObject {
public:
    explicit EnterPressesButton(QPushButton* button) : QObject(button), button_(button) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != button_ || event->type() != QEvent::KeyPress) {
            return false;
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        // A button receives keys only while it holds the focus.
        if (!IsEnter(*key)) {
            return false;
        }
        if (!key->isAutoRepeat()) {
            button_->click();
        }
        return true;
    }

private:
    QPushButton* button_;
};

}  // namespace

void removeDefaultButtons(QDialog* dialog) {
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
}

void pressOnEnterWhileFocused(QPushButton* button) {
    button->installEventFilter(new EnterPressesButton(button));
}

}  // namespace t55::ui
