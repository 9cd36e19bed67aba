// the card operations panel of the main window MainWindow (GroupBox2).
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "protocol/CardRequests.h"
#include "ui/KeyFilters.h"
#include "ui/MainWindow.h"
#include "ui/BlockChoiceDialog.h"

namespace t55::ui {

namespace {

std::array<QCheckBox*, 8> Page0Boxes(const MainWindowControls& c) {
    return {c.CheckBox4, c.CheckBox5, c.CheckBox6,  c.CheckBox7,
            c.CheckBox8, c.CheckBox9, c.CheckBox10, c.CheckBox11};
}

std::array<QCheckBox*, 4> Page1Boxes(const MainWindowControls& c) {
    return {c.CheckBox12, c.CheckBox13, c.CheckBox14, c.CheckBox15};
}

}  // namespace

void MainWindow::ConnectCardPanel() {
    const QString password = QString::fromStdString(keys_.cardPassword);
    for (QLineEdit* edit : {c_.Edit16, c_.Edit14, c_.Edit15, c_.Edit18}) {
        edit->setText(password);
    }
    InstallHexKeyFilter(c_.Edit16, HexKeys::EditReporting, prompter_);
    InstallHexKeyFilter(c_.Edit1, HexKeys::EditReporting, prompter_);
    for (QLineEdit* edit : {c_.Edit14, c_.Edit15, c_.Edit17, c_.Edit18}) {
        InstallHexKeyFilter(edit, HexKeys::Edit);
    }
    InstallHexKeyFilter(c_.Memo1, HexKeys::Memo);

    const std::pair<QPushButton*, void (MainWindow::*)()> buttons[] = {
        {c_.Button15, &MainWindow::Button15Click}, {c_.Button27, &MainWindow::Button27Click},
        {c_.Button28, &MainWindow::Button28Click}, {c_.Button16, &MainWindow::Button16Click},
        {c_.Button26, &MainWindow::Button26Click}, {c_.Button17, &MainWindow::Button17Click},
    };
    for (const auto& [button, handler] : buttons) {
        connect(button, &QPushButton::clicked, this,
                [this, handler] { Handle([this, handler] { (this->*handler)(); }); });
    }
    for (QCheckBox* box : {c_.CheckBox3, c_.CheckBox16, c_.CheckBox17}) {
        connect(box, &QCheckBox::clicked, this, [this] { Handle([this] { CheckBox3Click(); }); });
    }
}

core::CardPanelTexts MainWindow::CardPanel() const {
    core::CardPanelTexts panel;
    panel.withPassword = c_.CheckBox3->isChecked();
    panel.password = c_.Edit16->text().toStdString();
    panel.onlyCard = c_.CheckBox17->isChecked();
    panel.cardNumber = c_.Edit1->text().toStdString();
    panel.oldPassword = c_.Edit14->text().toStdString();
    panel.newPassword = c_.Edit15->text().toStdString();
    const auto page0 = Page0Boxes(c_);
    for (std::size_t n = 0; n < page0.size(); ++n) {
        panel.page0[n] = page0[n]->isChecked();
    }
    const auto page1 = Page1Boxes(c_);
    for (std::size_t n = 0; n < page1.size(); ++n) {
        panel.page1[n] = page1[n]->isChecked();
    }
    panel.data = c_.Memo1->toPlainText().toStdString();
    panel.configuration = c_.Edit17->text().toStdString();
    panel.withInitialPassword = c_.CheckBox16->isChecked();
    panel.initialPassword = c_.Edit18->text().toStdString();
    return panel;
}

void MainWindow::ClearReport() {
    pendingReport_.reset();
    c_.Memo2->clear();
}

void MainWindow::Button15Click() {
    c_.Label2->setText(QStringLiteral("正在选择卡号及密码......"));
    core::BlockChoiceTexts choice;
    {
        // Made anew every time: nothing of an earlier opening carries over.
        BlockChoiceDialog dialog(*prompter_, QString::fromStdString(keys_.cardPassword), this);
        if (RunDialog(dialog) != QDialog::Accepted) {
            return;
        }
        choice = dialog.choice();
    }
    const protocol::Request request =
        protocol::SetReadBlocksRequest(AddressingLine(), choice, keys_.writeGuard);
    if (!Passes(request.refused)) {
        return;
    }
    SendRequest(request);
    c_.Label2->setText(QStringLiteral("正在发送......"));
}

void MainWindow::Button27Click() {
    const protocol::Request request = protocol::ReadBlocksRequest(AddressingLine(), CardPanel());
    if (!Passes(request.refused)) {
        return;
    }
    ClearReport();
    SendRequest(request);
}

// Block 0 is never written from here: its box is unticked once the card number and the
// password have passed, whatever stops the command later.
void MainWindow::Button28Click() {
    const core::Addressing line = AddressingLine();
    core::CardPanelTexts panel = CardPanel();
    if (!Passes(core::CheckCardTarget(line.machine, panel))) {
        return;
    }
    c_.CheckBox4->setChecked(false);
    panel.page0[0] = false;
    SendRequest(protocol::WriteBlocksRequest(line, panel, keys_.writeGuard));
}

void MainWindow::Button16Click() {
    const protocol::Request request =
        protocol::WriteConfigRequest(AddressingLine(), CardPanel(), keys_.writeGuard);
    if (!Passes(request.refused)) {
        return;
    }
    ClearReport();
    SendRequest(request);
}

void MainWindow::Button26Click() {
    SendRequest(
        protocol::ChangeCardPasswordRequest(AddressingLine(), CardPanel(), keys_.writeGuard));
}

void MainWindow::Button17Click() {
    c_.Edit1->clear();
    ClearReport();
    c_.Memo1->clear();
}

// Block 7 holds the password: it can be chosen only when no password is used.
void MainWindow::CheckBox3Click() {
    if (c_.CheckBox3->isChecked()) {
        c_.CheckBox11->setVisible(false);
        c_.CheckBox11->setChecked(false);
    } else {
        c_.CheckBox11->setVisible(true);
    }
}

}  // namespace t55::ui
