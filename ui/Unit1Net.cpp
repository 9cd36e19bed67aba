// Unit1: the main window's network-parameter actions (Button5, Button9, Button19).
#include <QLabel>
#include <QPushButton>

#include "protocol/NetParams.h"
#include "ui/TargetHostForm.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit5.h"

namespace t55::ui {

// Connects three buttons whose handlers each open a dialog, encode an accepted result and
// broadcast it, with a notice in Label6. Button5 starts from the selected row and chooses between
// two dialogs by that row's gateway; the other two need no row. Connecting belongs to one call per
// window: a second would run each handler twice a click.
void TForm1::ConnectNetParams() {
    const std::pair<QPushButton*, void (TForm1::*)()> buttons[] = {
        {c_.Button5, &TForm1::Button5Click},
        {c_.Button9, &TForm1::Button9Click},
        {c_.Button19, &TForm1::Button19Click},
    };
    for (const auto& [button, handler] : buttons) {
        connect(button, &QPushButton::clicked, this,
                [this, handler] { Handle([this, handler] { (this->*handler)(); }); });
    }
}

// The notice follows the send, so if SendDatagram throws, Label6 keeps its old text. It tells of
// the sending, not of any reader's answer.
void TForm1::Broadcast(const std::vector<std::uint8_t>& bytes, const QString& notice) {
    endpoint_->SendDatagram(std::string(core::kBroadcastAddress),
                            static_cast<std::uint16_t>(udpPort_), bytes);
    c_.Label6->setText(notice);
}

// The row is read once, before the dialog opens: reports that replace it meanwhile change
// neither the dialog nor what is sent.
void TForm1::Button5Click() {
    const core::ReaderRow* selected = Readers().Selected();
    if (selected == nullptr) {
        prompter_->ShowMessage(this, kSelectRowToChangeMessage);
        return;
    }
    const core::ReaderRow row = *selected;
    if (!core::TrimBlanks(row[core::column::kGatewayIp]).empty()) {
        TForm2 form2(*prompter_, lookups_, protocol::FillReaderNetSettings(row), this);
        // Acceptance alone is not enough: the result is dereferenced below, so it must be there
        // too.
        if (RunDialog(form2) != QDialog::Accepted || !form2.Result()) {
            return;
        }
        Broadcast(protocol::EncodeSetNetParams(*form2.Result(), keys_.writeGuard),
                  kNetParamsSentNotice);
        return;
    }
    TForm5 form5(*prompter_, lookups_, protocol::FillOldReaderNetSettings(row), this);
    if (RunDialog(form5) != QDialog::Accepted || !form5.Result()) {
        return;
    }
    Broadcast(protocol::EncodeSetNetParamsOld(*form5.Result()), kNetParamsSentNotice);
}

void TForm1::Button9Click() {
    TForm3 form3(*prompter_, lookups_, this);
    if (RunDialog(form3) != QDialog::Accepted || !form3.Result()) {
        return;
    }
    Broadcast(protocol::EncodeSetTargetHostRange(*form3.Result(), keys_.writeGuard),
              kTargetHostSentNotice);
}

// Runs as Button9Click does, but with TForm6 and an encoding that takes no write guard.
void TForm1::Button19Click() {
    TForm6 form6(*prompter_, lookups_, this);
    if (RunDialog(form6) != QDialog::Accepted || !form6.Result()) {
        return;
    }
    Broadcast(protocol::EncodeSetTargetHostRangeOld(*form6.Result()), kTargetHostSentNotice);
}

}  // namespace t55::ui
