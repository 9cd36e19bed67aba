// The card operations panel of the main window: reading and writing card blocks.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "protocol/CardRequests.h"
#include "ui/BlockChoiceDialog.h"
#include "ui/KeyFilters.h"
#include "ui/MainWindow.h"

namespace t55::ui {

// Turns the state of the card panel's controls into card commands for the reader on the addressing
// line. A command handler copies the panel through cardPanelTexts or asks a dialog, lets a
// protocol function check and build the request, and hands the result to sendRequest. Every
// command except the plain block read also takes keys_.writeGuard into its request. The set-up
// gives the four password fields the same start text from keys_ and puts the hex key filters on
// the edits and the data memo.
void MainWindow::setUpCardPanel() {
    const QString password = QString::fromStdString(keys_.cardPassword);
    for (QLineEdit* edit : {c_.card.passwordEdit, c_.card.oldPasswordEdit, c_.card.newPasswordEdit,
                            c_.card.initialPasswordEdit}) {
        edit->setText(password);
    }
    InstallHexKeyFilter(c_.card.passwordEdit, HexKeys::EditReporting, prompter_);
    InstallHexKeyFilter(c_.card.cardNumberEdit, HexKeys::EditReporting, prompter_);
    for (QLineEdit* edit : {c_.card.oldPasswordEdit, c_.card.newPasswordEdit,
                            c_.card.configurationEdit, c_.card.initialPasswordEdit}) {
        InstallHexKeyFilter(edit, HexKeys::Edit);
    }
    InstallHexKeyFilter(c_.card.dataMemo, HexKeys::Memo);
}

// Nothing is checked here: texts are copied as typed, and a password or card number is copied even
// when its box is unticked, so users of the result must look at the matching flag too.
core::CardPanelTexts MainWindow::cardPanelTexts() const {
    core::CardPanelTexts panel;
    panel.withPassword = c_.card.withPasswordBox->isChecked();
    panel.password = c_.card.passwordEdit->text().toStdString();
    panel.onlyCard = c_.card.onlyCardBox->isChecked();
    panel.cardNumber = c_.card.cardNumberEdit->text().toStdString();
    panel.oldPassword = c_.card.oldPasswordEdit->text().toStdString();
    panel.newPassword = c_.card.newPasswordEdit->text().toStdString();
    // The array in the struct sets the bound, and index n is block n of the page, so the panel
    // needs a box for every entry.
    for (std::size_t n = 0; n < panel.page0.size(); ++n) {
        panel.page0[n] = c_.card.page0Blocks[n]->isChecked();
    }
    for (std::size_t n = 0; n < panel.page1.size(); ++n) {
        panel.page1[n] = c_.card.page1Blocks[n]->isChecked();
    }
    panel.data = c_.card.dataMemo->toPlainText().toStdString();
    panel.configuration = c_.card.configurationEdit->text().toStdString();
    panel.withInitialPassword = c_.card.initialPasswordBox->isChecked();
    panel.initialPassword = c_.card.initialPasswordEdit->text().toStdString();
    return panel;
}

void MainWindow::clearReport() {
    // Clearing the memo alone would not do: a report still held by the session would appear in it
    // at the next flush.
    session_.dropPendingReport();
    c_.card.reportMemo->clear();
}

void MainWindow::chooseReadBlocks() {
    c_.card.statusLabel->setText(QStringLiteral("正在选择卡号及密码......"));
    // Declared outside the inner block so that the choice outlives the dialog, which is gone
    // before the request is built.
    core::BlockChoiceTexts choice;
    {
        // Made anew every time: nothing of an earlier opening carries over.
        BlockChoiceDialog form4(*prompter_, QString::fromStdString(keys_.cardPassword), this);
        if (RunDialog(form4) != QDialog::Accepted) {
            return;
        }
        choice = form4.Choice();
    }
    const protocol::Request request =
        protocol::SetReadBlocksRequest(addressingLine(), choice, keys_.writeGuard);
    if (!passes(request.refused)) {
        return;
    }
    sendRequest(request);
    c_.card.statusLabel->setText(QStringLiteral("正在发送......"));
}

void MainWindow::readCardBlocks() {
    const protocol::Request request =
        protocol::ReadBlocksRequest(addressingLine(), cardPanelTexts());
    if (!passes(request.refused)) {
        return;
    }
    // Cleared only after the check, so a refused command leaves the previous report readable.
    clearReport();
    sendRequest(request);
}

// Block 0 is never written from here: its box is unticked once the card number and the
// password have passed, whatever stops the command later.
void MainWindow::writeCardBlocks() {
    const core::Addressing line = addressingLine();
    core::CardPanelTexts panel = cardPanelTexts();
    if (!passes(core::CheckCardTarget(line.machine, panel))) {
        return;
    }
    c_.card.page0Blocks[0]->setChecked(false);
    // The panel was copied before the box was unticked, so the copy needs the same change: with
    // blocks 0 and 3 ticked, only 3 reaches the request.
    panel.page0[0] = false;
    sendRequest(protocol::WriteBlocksRequest(line, panel, keys_.writeGuard));
}

void MainWindow::writeConfigurationBlock() {
    const protocol::Request request =
        protocol::WriteConfigRequest(addressingLine(), cardPanelTexts(), keys_.writeGuard);
    if (!passes(request.refused)) {
        return;
    }
    clearReport();
    sendRequest(request);
}

// Needs no check of its own, because sendRequest shows the reason for a refused request instead of
// sending it.
void MainWindow::changeCardPassword() {
    sendRequest(
        protocol::ChangeCardPasswordRequest(addressingLine(), cardPanelTexts(), keys_.writeGuard));
}

void MainWindow::clearCardFields() {
    c_.card.cardNumberEdit->clear();
    clearReport();
    c_.card.dataMemo->clear();
}

// Block 7 holds the password: it can be chosen only when no password is used.
void MainWindow::updatePasswordBlockBox() {
    if (c_.card.withPasswordBox->isChecked()) {
        // Hiding is not enough, since cardPanelTexts reads the tick of a hidden box too. When the
        // box is shown again it stays unticked.
        c_.card.page0Blocks[7]->setVisible(false);
        c_.card.page0Blocks[7]->setChecked(false);
    } else {
        c_.card.page0Blocks[7]->setVisible(true);
    }
}

}  // namespace t55::ui
