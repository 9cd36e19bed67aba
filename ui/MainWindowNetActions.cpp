// The main window's network-parameter actions: one reader's settings, and the target host of a
// range of readers.
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "protocol/NetParams.h"
#include "ui/CrossGatewaySettingsDialog.h"
#include "ui/CrossGatewayTargetHostDialog.h"
#include "ui/Language.h"
#include "ui/MainWindow.h"
#include "ui/OldModelSettingsDialog.h"
#include "ui/OldModelTargetHostDialog.h"

namespace t55::ui {

void MainWindow::broadcast(const std::vector<std::uint8_t>& bytes, const QString& notice) {
    sendCommand(std::string(core::kBroadcastAddress), bytes);
    showNotice(shownText(notice));
}

void MainWindow::showNotice(const QString& notice) {
    noticeCaption_->show(notice);
}

// The row is read once, before the dialog opens: reports that replace it meanwhile change
// neither the dialog nor what is sent.
void MainWindow::changeReaderSettings() {
    const core::ReaderRow* selected = readers().Selected();
    if (selected == nullptr) {
        prompter_->showMessage(this, kSelectRowToChangeMessage);
        return;
    }
    const core::ReaderRow row = *selected;
    if (!core::TrimBlanks(row[core::column::kGatewayIp]).empty()) {
        CrossGatewaySettingsDialog dialog(*prompter_, lookups_,
                                          protocol::FillReaderNetSettings(row), this);
        if (runDialog(dialog) != QDialog::Accepted || !dialog.settings()) {
            return;
        }
        broadcast(protocol::EncodeSetNetParams(*dialog.settings(), keys_.writeGuard),
                  kNetParamsSentNotice);
        return;
    }
    OldModelSettingsDialog dialog(*prompter_, lookups_, protocol::FillOldReaderNetSettings(row),
                                  this);
    if (runDialog(dialog) != QDialog::Accepted || !dialog.settings()) {
        return;
    }
    broadcast(protocol::EncodeSetNetParamsOld(*dialog.settings()), kNetParamsSentNotice);
}

void MainWindow::setCrossGatewayTargetHosts() {
    CrossGatewayTargetHostDialog dialog(*prompter_, lookups_, this);
    if (runDialog(dialog) != QDialog::Accepted || !dialog.batch()) {
        return;
    }
    broadcast(protocol::EncodeSetTargetHostRange(*dialog.batch(), keys_.writeGuard),
              kTargetHostSentNotice);
}

void MainWindow::setOldModelTargetHosts() {
    OldModelTargetHostDialog dialog(*prompter_, lookups_, this);
    if (runDialog(dialog) != QDialog::Accepted || !dialog.batch()) {
        return;
    }
    broadcast(protocol::EncodeSetTargetHostRangeOld(*dialog.batch()), kTargetHostSentNotice);
}

}  // namespace t55::ui
