// The main window's network-parameter actions: one reader's settings, and the target host of a
// range of readers.
#include <QLabel>
#include <QPushButton>

#include "protocol/NetParams.h"
#include "ui/CrossGatewaySettingsDialog.h"
#include "ui/MainWindow.h"
#include "ui/OldModelSettingsDialog.h"
#include "ui/TargetHostRangeDialog.h"

namespace t55::ui {

void MainWindow::broadcast(const std::vector<std::uint8_t>& bytes, const QString& notice) {
    sendCommand(std::string(core::kBroadcastAddress), bytes);
    c_.displayTextLabel->setText(notice);
}

// The row is read once, before the dialog opens: reports that replace it meanwhile change
// neither the dialog nor what is sent.
void MainWindow::changeReaderSettings() {
    const core::ReaderRow* selected = readers().Selected();
    if (selected == nullptr) {
        prompter_->ShowMessage(this, kSelectRowToChangeMessage);
        return;
    }
    const core::ReaderRow row = *selected;
    if (!core::TrimBlanks(row[core::column::kGatewayIp]).empty()) {
        CrossGatewaySettingsDialog form2(*prompter_, lookups_, protocol::FillReaderNetSettings(row),
                                         this);
        if (RunDialog(form2) != QDialog::Accepted || !form2.Result()) {
            return;
        }
        broadcast(protocol::EncodeSetNetParams(*form2.Result(), keys_.writeGuard),
                  kNetParamsSentNotice);
        return;
    }
    OldModelSettingsDialog form5(*prompter_, lookups_, protocol::FillOldReaderNetSettings(row),
                                 this);
    if (RunDialog(form5) != QDialog::Accepted || !form5.Result()) {
        return;
    }
    broadcast(protocol::EncodeSetNetParamsOld(*form5.Result()), kNetParamsSentNotice);
}

void MainWindow::setCrossGatewayTargetHosts() {
    CrossGatewayTargetHostDialog form3(*prompter_, lookups_, this);
    if (RunDialog(form3) != QDialog::Accepted || !form3.Result()) {
        return;
    }
    broadcast(protocol::EncodeSetTargetHostRange(*form3.Result(), keys_.writeGuard),
              kTargetHostSentNotice);
}

void MainWindow::setOldModelTargetHosts() {
    OldModelTargetHostDialog form6(*prompter_, lookups_, this);
    if (RunDialog(form6) != QDialog::Accepted || !form6.Result()) {
        return;
    }
    broadcast(protocol::EncodeSetTargetHostRangeOld(*form6.Result()), kTargetHostSentNotice);
}

}  // namespace t55::ui
