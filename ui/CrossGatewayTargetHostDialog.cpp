// The batch target-host dialog of the cross-gateway models.
#include "ui/CrossGatewayTargetHostDialog.h"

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
struct NetHostTexts {
    Q_DECLARE_TR_FUNCTIONS(NetHostTexts)
};

}  // namespace

CrossGatewayTargetHostDialog::CrossGatewayTargetHostDialog(Prompter& prompter,
                                                           LookupServices lookups, QWidget* parent)
    : TargetHostRangeDialog(core::TargetHostDialog::CrossGateway,
                            NetHostTexts::tr("批量设置读卡器目标主机IP地址"), 300, prompter,
                            std::move(lookups), parent) {
    setObjectName(QStringLiteral("Form3"));
    c_.targetHostGroupBox = makeGroupBox(
        this, "GroupBox2", NetHostTexts::tr("接收读卡信息的本地电脑"), 8, 104, 584, 140);
    QGroupBox* g = c_.targetHostGroupBox;
    makeLabel(g, "", NetHostTexts::tr("IP地址："), 8, 24, 80, 26);
    c_.targetHostIpOctets = makeOctetBoxes(g, "Edit", 9, 90, 24);
    c_.localIpButton =
        makeButton(g, "Button3", NetHostTexts::tr("<<提取本地电脑IP"), 300, 22, 150, 30);
    makeLabel(g, "", NetHostTexts::tr("MAC地址："), 8, 60, 80, 26);
    c_.targetHostMacAutoRadioButton =
        makeRadioButton(g, "RadioButton5", NetHostTexts::tr("自动搜"), 90, 60, 74, 26);
    c_.targetHostMacLockedRadioButton =
        makeRadioButton(g, "RadioButton6", NetHostTexts::tr("指定并锁存"), 166, 60, 104, 26);
    c_.targetHostMacAutoRadioButton->setChecked(true);
    c_.targetHostMacOctets = makeMacBoxes(g, "Edit", 3, 90, 94, 3);
    c_.localMacButton =
        makeButton(g, "Button4", NetHostTexts::tr("<<提取本地电脑MAC地址"), 380, 92, 196, 30);
    addConfirmButtons(256);

    connectHandlers(this, c_, controlTable(), prompter);
    removeDefaultButtons(this);
}

std::span<const CrossGatewayTargetHostDialog::ControlTableEntry>
CrossGatewayTargetHostDialog::controlTable() {
    using Controls = TargetHostRangeControls;
    using Window = CrossGatewayTargetHostDialog;
    static const ControlTableEntry table[] = {
        T55_CONTROL("GroupBox1", readerChoiceGroupBox),
        T55_CONTROL("RadioButton1", allReadersRadioButton),
        T55_CONTROL("RadioButton2", machineRangeRadioButton),
        T55_CONTROL("Edit1", firstMachineNumberEdit),
        T55_CONTROL("Edit2", lastMachineNumberEdit),
        T55_CONTROL("GroupBox2", targetHostGroupBox),
        T55_BOXES(targetHostIpOctets, "Edit9", "Edit10", "Edit11", "Edit12"),
        T55_HANDLED("Button3", localIpButton, fillLocalIp),
        T55_CONTROL("RadioButton5", targetHostMacAutoRadioButton),
        T55_CONTROL("RadioButton6", targetHostMacLockedRadioButton),
        T55_BOXES(targetHostMacOctets, "Edit3", "Edit4", "Edit5", "Edit6", "Edit7", "Edit8"),
        T55_HANDLED("Button4", localMacButton, fillLocalMac),
        T55_HANDLED("Button2", okButton, confirm),
        T55_HANDLED("Button1", cancelButton, reject),
    };
    return table;
}

}  // namespace t55::ui
