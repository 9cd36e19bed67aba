// What the operator sees when a check refuses a command.
#include "ui/CheckFeedback.h"

#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <QTextCursor>
#include <QWidget>
#include <stdexcept>
#include <string>

#include "ui/Facilities.h"

namespace t55::ui {

namespace {

// True when `widget` belongs to `window` itself and not to a dialog (or other window) that
// happens to be its child: dialogs have edits of the same names.
bool BelongsTo(const QWidget* widget, const QWidget& window) {
    for (const QWidget* w = widget->parentWidget(); w != nullptr; w = w->parentWidget()) {
        if (w == &window) {
            return true;
        }
        if (w->isWindow()) {
            return false;
        }
    }
    return false;
}

bool IsEdit(const QWidget* widget) {
    return qobject_cast<const QLineEdit*>(widget) != nullptr ||
           qobject_cast<const QPlainTextEdit*>(widget) != nullptr;
}

QWidget* EditNamed(const QWidget& window, const QString& name) {
    for (QWidget* candidate : window.findChildren<QWidget*>(name)) {
        if (IsEdit(candidate) && BelongsTo(candidate, window)) {
            return candidate;
        }
    }
    return nullptr;
}

QString Numbered(const char* prefix, std::size_t first, std::size_t part) {
    return QString::fromLatin1(prefix) + QString::number(first + part);
}

// The object name of a field's edit in `window`. A bridge while the windows still find their
// edits by the names they were first given: the same field has other names in other windows
// (the machine number is Edit2 in the main window and Edit1 in the reader dialogs), so the
// window's own edits tell them apart.
QString ObjectNameOf(const QWidget& window, core::FieldBox box) {
    using core::Field;
    const std::size_t part = box.part;
    // Only the cross-gateway settings dialog numbers its address and MAC boxes on their own.
    const bool ipBoxes = EditNamed(window, QStringLiteral("EditIp1")) != nullptr;
    switch (box.field) {
        case Field::MachineNumber:
            return qobject_cast<const QDialog*>(&window) != nullptr ? QStringLiteral("Edit1")
                                                                    : QStringLiteral("Edit2");
        case Field::DestinationAddress: return Numbered("Edit", 3, part);
        case Field::RelayTime: return QStringLiteral("Edit7");
        case Field::HostPort: return QStringLiteral("Edit12");
        case Field::AdminPassword: return QStringLiteral("Edit13");
        case Field::CardNumber: return QStringLiteral("Edit1");
        case Field::OldCardPassword: return QStringLiteral("Edit14");
        case Field::NewCardPassword: return QStringLiteral("Edit15");
        case Field::CardPassword: return QStringLiteral("Edit16");
        case Field::ConfigBlock: return QStringLiteral("Edit17");
        case Field::InitialCardPassword: return QStringLiteral("Edit18");
        case Field::BlockData: return QStringLiteral("Memo1");
        case Field::BlockChoicePassword: return QStringLiteral("Edit1");
        case Field::ReaderPort: return QStringLiteral("Edit2");
        case Field::ReaderAddress:
            return ipBoxes ? Numbered("EditIp", 1, part) : Numbered("Edit", 2, part);
        case Field::SubnetMask:
            return ipBoxes ? Numbered("EditIp", 5, part) : Numbered("Edit", 6, part);
        case Field::TargetHost:
            if (ipBoxes) {
                return Numbered("EditIp", 9, part);
            }
            // The cross-gateway range dialog has its MAC boxes in Edit3 to Edit8 and the host
            // after them; the old-model dialogs start the host at Edit10.
            return Numbered("Edit", window.objectName() == QLatin1String("Form3") ? 9 : 10, part);
        case Field::Gateway: return Numbered("EditIp", 13, part);
        case Field::HostMac:
            return ipBoxes ? Numbered("EditMac", 1, part) : Numbered("Edit", 3, part);
        case Field::GatewayMac: return Numbered("EditMac", 7, part);
        case Field::FirstMachineNumber: return QStringLiteral("Edit1");
        case Field::LastMachineNumber: return QStringLiteral("Edit2");
    }
    return {};
}

QWidget* EditOf(const QWidget& window, core::FieldBox box) {
    const QString name = ObjectNameOf(window, box);
    if (QWidget* edit = EditNamed(window, name)) {
        return edit;
    }
    throw std::logic_error(
        "a check names the field " + std::to_string(static_cast<int>(box.field)) + " part " +
        std::to_string(box.part) + ", whose edit " + name.toStdString() + " is no edit of " +
        window.objectName().toStdString() + " " + window.metaObject()->className());
}

void Apply(QLineEdit& edit, core::FieldAction action) {
    switch (action) {
        case core::FieldAction::None: return;
        case core::FieldAction::Empty: edit.clear(); break;
        case core::FieldAction::SelectAll: edit.selectAll(); break;
        case core::FieldAction::CaretToEnd: edit.end(false); break;
        case core::FieldAction::Focus: break;
    }
    edit.setFocus(Qt::OtherFocusReason);
}

void Apply(QPlainTextEdit& edit, core::FieldAction action) {
    switch (action) {
        case core::FieldAction::None: return;
        case core::FieldAction::Empty: edit.clear(); break;
        case core::FieldAction::SelectAll: edit.selectAll(); break;
        case core::FieldAction::CaretToEnd: edit.moveCursor(QTextCursor::End); break;
        case core::FieldAction::Focus: break;
    }
    edit.setFocus(Qt::OtherFocusReason);
}

}  // namespace

void ShowCheckFailure(Prompter& prompter, QWidget* parent, const core::CheckFailure& failure,
                      QWidget* edit) {
    if (failure.action != core::FieldAction::None && !failure.field) {
        throw std::logic_error("the check failure \"" + failure.message +
                               "\" acts on an edit but names no field");
    }
    if (failure.field && !IsEdit(edit)) {
        throw std::logic_error("the check failure \"" + failure.message +
                               "\" names a field but comes without its edit");
    }
    // The box runs an event loop of its own, in which the edit's window could go away.
    const QPointer<QWidget> guarded(failure.field ? edit : nullptr);
    prompter.ShowMessage(parent, QString::fromStdString(failure.message));
    if (guarded.isNull()) {
        return;
    }
    if (auto* line = qobject_cast<QLineEdit*>(guarded.data())) {
        Apply(*line, failure.action);
    } else {
        Apply(*qobject_cast<QPlainTextEdit*>(guarded.data()), failure.action);
    }
}

void ShowCheckFailure(Prompter& prompter, QWidget* parent, const core::CheckFailure& failure,
                      const QWidget& window) {
    QWidget* edit = failure.field ? EditOf(window, *failure.field) : nullptr;
    ShowCheckFailure(prompter, parent, failure, edit);
}

bool Passes(Prompter& prompter, QWidget* parent, const core::CheckResult& result,
            const QWidget& window) {
    if (!result) {
        return true;
    }
    ShowCheckFailure(prompter, parent, *result, window);
    return false;
}

}  // namespace t55::ui
