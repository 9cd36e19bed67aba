// the main window's network-parameter actions (Button5, Button9, Button19).
#include <QLabel>
#include <QPushButton>

#include "protocol/NetParams.h"
#include "ui/TargetHostRangeDialog.h"
#include "ui/MainWindow.h"
#include "ui/CrossGatewaySettingsDialog.h"
#include "ui/OldModelSettingsDialog.h"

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
        CrossGatewaySettingsDialog form2(*prompter_, lookups_, protocol::FillReaderNetSettings(row), this);
        if (RunDialog(form2) != QDialog::Accepted || !form2.Result()) {
            return;
        }
        Broadcast(protocol::EncodeSetNetParams(*form2.Result(), keys_.writeGuard),
                  kNetParamsSentNotice);
        return;
    }
    OldModelSettingsDialog form5(*prompter_, lookups_, protocol::FillOldReaderNetSettings(row), this);
    if (RunDialog(form5) != QDialog::Accepted || !form5.Result()) {
        return;
    }
    Broadcast(protocol::EncodeSetNetParamsOld(*form5.Result()), kNetParamsSentNotice);
}

void MainWindow::Button9Click() {
    CrossGatewayTargetHostDialog form3(*prompter_, lookups_, this);
    if (RunDialog(form3) != QDialog::Accepted || !form3.Result()) {
        return;
    }
    Broadcast(protocol::EncodeSetTargetHostRange(*form3.Result(), keys_.writeGuard),
              kTargetHostSentNotice);
}

void MainWindow::Button19Click() {
    OldModelTargetHostDialog form6(*prompter_, lookups_, this);
    if (RunDialog(form6) != QDialog::Accepted || !form6.Result()) {
        return;
    }
    Broadcast(protocol::EncodeSetTargetHostRangeOld(*form6.Result()), kTargetHostSentNotice);
}

}  // namespace t55::ui
