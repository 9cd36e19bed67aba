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
    addTargetHostIpRow(g, NetHostTexts::tr("IP地址："), QRect(8, 24, 80, 26), 90, 9);
    makeLabel(g, "", NetHostTexts::tr("MAC地址："), 8, 60, 80, 26);
    c_.targetHostMacAutoRadioButton =
        makeRadioButton(g, "RadioButton5", NetHostTexts::tr("自动搜"), 90, 60, 74, 26);
    c_.targetHostMacLockedRadioButton =
        makeRadioButton(g, "RadioButton6", NetHostTexts::tr("指定并锁存"), 166, 60, 104, 26);
    c_.targetHostMacAutoRadioButton->setChecked(true);
    c_.targetHostMacOctets = makeMacBoxes(g, "Edit", 3, 90, 94, 3);
    c_.localMacButton =
        makeButton(g, "Button4", NetHostTexts::tr("<<提取本地电脑MAC地址"), 380, 92, 196, 30);
    finishLayout(this, 256);
}

std::span<const CrossGatewayTargetHostDialog::ControlTableEntry>
CrossGatewayTargetHostDialog::controlTable() {
    using Controls = TargetHostRangeControls;
    using Window = CrossGatewayTargetHostDialog;
    static const auto table = withSharedRows<Window>({
        T55_CONTROL("GroupBox2", targetHostGroupBox),
        T55_BOXES(targetHostIpOctets, "Edit9", "Edit10", "Edit11", "Edit12"),
        T55_HANDLED("Button3", localIpButton, fillLocalIp),
        T55_CONTROL("RadioButton5", targetHostMacAutoRadioButton),
        T55_CONTROL("RadioButton6", targetHostMacLockedRadioButton),
        T55_BOXES(targetHostMacOctets, "Edit3", "Edit4", "Edit5", "Edit6", "Edit7", "Edit8"),
        T55_HANDLED("Button4", localMacButton, fillLocalMac),
    });
    return table;
}

}  // namespace t55::ui
