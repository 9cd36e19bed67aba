// The batch target-host dialog of the old models.
#include "ui/OldModelTargetHostDialog.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "ui/Controls.h"
#include "ui/DialogButtons.h"
#include "ui/NetDialogLayout.h"

namespace t55::ui {

namespace {

// This file's captions; the catalogue files them under this name.
struct OldHostTexts {
    Q_DECLARE_TR_FUNCTIONS(OldHostTexts)
};

}  // namespace

OldModelTargetHostDialog::OldModelTargetHostDialog(Prompter& prompter, LookupServices lookups,
                                                   QWidget* parent)
    : TargetHostRangeDialog(
          core::TargetHostDialog::OldModel,
          OldHostTexts::tr("批量设置读卡器目标主机IP地址 - 仅用于不支持跨网关功能的机型"), 220,
          prompter, std::move(lookups), parent) {
    setObjectName(QStringLiteral("Form6"));
    constexpr int y = 104;
    constexpr int octetsX = 210;
    makeLabel(this, "", OldHostTexts::tr("接收读卡信息的电脑IP地址："), 16, y, 194, 26);
    c_.targetHostIpOctets = makeOctetBoxes(this, "Edit", 10, octetsX, y);
    c_.localIpButton = makeButton(this, "Button3", OldHostTexts::tr("<<提取本地电脑IP"),
                                  octetsX + 210, y - 2, 150, 30);
    addConfirmButtons(176);

    connectHandlers(this, c_, controlTable(), prompter);
    removeDefaultButtons(this);
}

std::span<const OldModelTargetHostDialog::ControlTableEntry>
OldModelTargetHostDialog::controlTable() {
    using Controls = TargetHostRangeControls;
    using Window = OldModelTargetHostDialog;
    static const ControlTableEntry table[] = {
        T55_CONTROL("GroupBox1", readerChoiceGroupBox),
        T55_CONTROL("RadioButton1", allReadersRadioButton),
        T55_CONTROL("RadioButton2", machineRangeRadioButton),
        T55_CONTROL("Edit1", firstMachineNumberEdit),
        T55_CONTROL("Edit2", lastMachineNumberEdit),
        T55_BOXES(targetHostIpOctets, "Edit10", "Edit11", "Edit12", "Edit13"),
        T55_HANDLED("Button3", localIpButton, fillLocalIp),
        T55_HANDLED("Button2", okButton, confirm),
        T55_HANDLED("Button1", cancelButton, reject),
    };
    return table;
}

}  // namespace t55::ui
