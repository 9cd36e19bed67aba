// The network-parameter actions: one reader's settings, and the target host of a range of
// readers.
#include "ui/NetworkActions.h"

#include <utility>

#include "protocol/NetParams.h"
#include "ui/CrossGatewaySettingsDialog.h"
#include "ui/CrossGatewayTargetHostDialog.h"
#include "ui/Facilities.h"
#include "ui/Language.h"
#include "ui/OldModelSettingsDialog.h"
#include "ui/OldModelTargetHostDialog.h"

namespace t55::ui {

NetworkActions::NetworkActions(QWidget& owner, Prompter& prompter, LookupServices lookups,
                               std::array<std::uint8_t, 4> writeGuard, Broadcast broadcast)
    : owner_(owner),
      prompter_(prompter),
      lookups_(std::move(lookups)),
      writeGuard_(writeGuard),
      broadcast_(std::move(broadcast)) {}

// The notice only once the datagram is out: a refused send throws past it.
void NetworkActions::send(std::span<const std::uint8_t> bytes, const QString& notice) {
    broadcast_(bytes);
    emit noticeSent(shownText(notice));
}

// The row is read once, before the dialog opens: reports that replace it meanwhile change
// neither the dialog nor what is sent.
void NetworkActions::changeReaderSettings(const core::ReaderTable& readers) {
    const core::ReaderRow* selected = readers.Selected();
    if (selected == nullptr) {
        prompter_.showMessage(&owner_, kSelectRowToChangeMessage);
        return;
    }
    const core::ReaderRow row = *selected;
    if (!core::TrimBlanks(row[core::column::kGatewayIp]).empty()) {
        CrossGatewaySettingsDialog dialog(prompter_, lookups_, protocol::FillReaderNetSettings(row),
                                          &owner_);
        if (runDialog(dialog) != QDialog::Accepted || !dialog.params()) {
            return;
        }
        send(protocol::EncodeSetNetParams(*dialog.params(), writeGuard_), kNetParamsSentNotice);
        return;
    }
    OldModelSettingsDialog dialog(prompter_, lookups_, protocol::FillOldReaderNetSettings(row),
                                  &owner_);
    if (runDialog(dialog) != QDialog::Accepted || !dialog.params()) {
        return;
    }
    send(protocol::EncodeSetNetParamsOld(*dialog.params()), kNetParamsSentNotice);
}

void NetworkActions::setCrossGatewayTargetHosts() {
    CrossGatewayTargetHostDialog dialog(prompter_, lookups_, &owner_);
    if (runDialog(dialog) != QDialog::Accepted || !dialog.values()) {
        return;
    }
    send(protocol::EncodeSetTargetHostRange(*dialog.values(), writeGuard_), kTargetHostSentNotice);
}

void NetworkActions::setOldModelTargetHosts() {
    OldModelTargetHostDialog dialog(prompter_, lookups_, &owner_);
    if (runDialog(dialog) != QDialog::Accepted || !dialog.values()) {
        return;
    }
    send(protocol::EncodeSetTargetHostRangeOld(*dialog.values()), kTargetHostSentNotice);
}

}  // namespace t55::ui
