// What every window of the console relies on from the GUI: message boxes, the Yes/No
// confirmation, the general error display, the guard around every handler, and the one
// replaceable way of running a modal dialog.
#pragma once

#include <QString>
#include <exception>
#include <functional>

#include "ui/Logging.h"

class QDialog;
class QWidget;

namespace t55::ui {

// Every box the console shows goes through this, so tests can record boxes and script answers.
class Prompter {
public:
    virtual ~Prompter() = default;
    // One text and OK; returns when the box is closed.
    virtual void showMessage(QWidget* parent, const QString& text) = 0;
    // The same box, modal to `parent`'s window but not waiting for it: returns at once and calls
    // `onClosed` once the operator has closed it. For what arrives from the network, which must
    // not wait for the operator. The default shows it with showMessage and reports it closed,
    // which suits a prompter whose boxes never wait.
    virtual void openMessage(QWidget* parent, const QString& text, std::function<void()> onClosed);
    // A text, a caption, Yes and No, an information icon; true for Yes.
    virtual bool confirm(QWidget* parent, const QString& text, const QString& caption) = 0;
    // The general error display: a failure that ended a handler, with its text.
    virtual void showError(QWidget* parent, const QString& text) = 0;
};

// The real boxes, over QMessageBox.
class MessageBoxPrompter final : public Prompter {
public:
    void showMessage(QWidget* parent, const QString& text) override;
    // Window-modal, opened with open() and deleted once closed; closed with its window.
    void openMessage(QWidget* parent, const QString& text, std::function<void()> onClosed) override;
    bool confirm(QWidget* parent, const QString& text, const QString& caption) override;
    void showError(QWidget* parent, const QString& text) override;
};

// The text the general error display shows for a failure caught by the guard.
QString failureText(const std::exception_ptr& failure);

// Runs one handler body; a failure it does not catch itself ends the handler and goes to the
// general error display. Exceptions never cross the Qt event loop.
template <class Body>
void guarded(Prompter& prompter, QWidget* parent, Body&& body) noexcept {
    try {
        std::forward<Body>(body)();
    } catch (...) {
        try {
            const QString text = failureText(std::current_exception());
            qCWarning(lcUi) << "a handler ended with a failure:" << text;
            prompter.showError(parent, text);
        } catch (...) {
            // Nothing is left to tell the operator with; the event loop must go on.
            qCWarning(lcUi) << "the error display failed";
        }
    }
}

// Shows a dialog modally and returns its result (QDialog::Accepted or Rejected). Every dialog of
// the console is run through this, so tests can fill and confirm one programmatically.
using DialogRunner = std::function<int(QDialog& dialog)>;
int runDialog(QDialog& dialog);
// Replaces the runner; an empty function restores QDialog::exec. Returns the previous one.
DialogRunner setDialogRunner(DialogRunner runner);

}  // namespace t55::ui
