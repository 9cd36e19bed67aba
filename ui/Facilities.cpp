// Message boxes, the general error display and the dialog runner.
#include "ui/Facilities.h"

#include <QCoreApplication>
#include <QDialog>
#include <QMessageBox>
#include <new>
#include <stdexcept>
#include <utility>

#include "ui/Language.h"

namespace t55::ui {

namespace {

// This file's captions; the catalogue files them under this name.
struct BoxTexts {
    Q_DECLARE_TR_FUNCTIONS(BoxTexts)
};

DialogRunner& CurrentRunner() {
    static DialogRunner runner;
    return runner;
}

}  // namespace

void Prompter::openMessage(QWidget* parent, const QString& text, std::function<void()> onClosed) {
    showMessage(parent, text);
    if (onClosed) {
        onClosed();
    }
}

void MessageBoxPrompter::showMessage(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("t55console"), shownText(text),
                    QMessageBox::Ok, parent);
    box.exec();
}

void MessageBoxPrompter::openMessage(QWidget* parent, const QString& text,
                                     std::function<void()> onClosed) {
    auto* box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("t55console"), shownText(text),
                                QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    // The box may outlive whoever opened it (it goes with its window): `onClosed` must guard
    // its own lifetime.
    QObject::connect(box, &QDialog::finished, box, [onClosed = std::move(onClosed)](int) {
        if (onClosed) {
            onClosed();
        }
    });
    box->open();
}

bool MessageBoxPrompter::confirm(QWidget* parent, const QString& text, const QString& caption) {
    QMessageBox box(QMessageBox::Information, shownText(caption), shownText(text),
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

void MessageBoxPrompter::showError(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Critical, BoxTexts::tr("错误"), shownText(text), QMessageBox::Ok,
                    parent);
    box.exec();
}

QString failureText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        return BoxTexts::tr("内存不足");
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        qCDebug(lcUi) << "a failure that is no standard exception";
        return BoxTexts::tr("未知错误");
    }
}

int runDialog(QDialog& dialog) {
    const DialogRunner& runner = CurrentRunner();
    return runner ? runner(dialog) : dialog.exec();
}

DialogRunner setDialogRunner(DialogRunner runner) {
    return std::exchange(CurrentRunner(), std::move(runner));
}

}  // namespace t55::ui
