// the main window's network-parameter actions (Button5, Button9, Button19).
#include <QLabel>
#include <QPushButton>

#include "protocol/NetParams.h"
#include "ui/CrossGatewaySettingsDialog.h"
#include "ui/CrossGatewayTargetHostDialog.h"
#include "ui/MainWindow.h"
#include "ui/OldModelSettingsDialog.h"
#include "ui/OldModelTargetHostDialog.h"

namespace t55::ui {

void MainWindow::ConnectNetParams() {
    const std::pair<QPushButton*, void (MainWindow::*)()> buttons[] = {
        {c_.Button5, &MainWindow::Button5Click},
        {c_.Button9, &MainWindow::Button9Click},
        {c_.Button19, &MainWindow::Button19Click},
    };
    for (const auto& [button, handler] : buttons) {
        connect(button, &QPushButton::clicked, this,
                [this, handler] { Handle([this, handler] { (this->*handler)(); }); });
    }
}

void MainWindow::Broadcast(const std::vector<std::uint8_t>& bytes, const QString& notice) {
    endpoint_->SendDatagram(std::string(core::kBroadcastAddress),
                            static_cast<std::uint16_t>(udpPort_), bytes);
    c_.Label6->setText(notice);
}

// The row is read once, before the dialog opens: reports that replace it meanwhile change
// neither the dialog nor what is sent.
void MainWindow::Button5Click() {
    const core::ReaderRow* selected = Readers().Selected();
    if (selected == nullptr) {
        prompter_->ShowMessage(this, kSelectRowToChangeMessage);
        return;
    }
    const core::ReaderRow row = *selected;
    if (!core::TrimBlanks(row[core::column::kGatewayIp]).empty()) {
        CrossGatewaySettingsDialog dialog(*prompter_, lookups_, protocol::FillReaderNetSettings(row),
                                          this);
        if (RunDialog(dialog) != QDialog::Accepted || !dialog.settings()) {
            return;
        }
        Broadcast(protocol::EncodeSetNetParams(*dialog.settings(), keys_.writeGuard),
                  kNetParamsSentNotice);
        return;
    }
    OldModelSettingsDialog dialog(*prompter_, lookups_, protocol::FillOldReaderNetSettings(row),
                                  this);
    if (RunDialog(dialog) != QDialog::Accepted || !dialog.settings()) {
        return;
    }
    Broadcast(protocol::EncodeSetNetParamsOld(*dialog.settings()), kNetParamsSentNotice);
}

void MainWindow::Button9Click() {
    CrossGatewayTargetHostDialog dialog(*prompter_, lookups_, this);
    if (RunDialog(dialog) != QDialog::Accepted || !dialog.batch()) {
        return;
    }
    Broadcast(protocol::EncodeSetTargetHostRange(*dialog.batch(), keys_.writeGuard),
              kTargetHostSentNotice);
}

void MainWindow::Button19Click() {
    OldModelTargetHostDialog dialog(*prompter_, lookups_, this);
    if (RunDialog(dialog) != QDialog::Accepted || !dialog.batch()) {
        return;
    }
    Broadcast(protocol::EncodeSetTargetHostRangeOld(*dialog.batch()), kTargetHostSentNotice);
}

}  // namespace t55::ui
