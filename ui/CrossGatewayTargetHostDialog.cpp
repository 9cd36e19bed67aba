// The batch target-host dialog of the cross-gateway models.
#include "ui/CrossGatewayTargetHostDialog.h"

#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

#include "ui/Controls.h"
#include "ui/Facilities.h"
#include "ui/NetDialogLayout.h"

namespace t55::ui {

CrossGatewayTargetHostDialog::CrossGatewayTargetHostDialog(Prompter& prompter,
                                                           LookupServices lookups, QWidget* parent)
    : TargetHostRangeDialog(core::TargetHostDialog::CrossGateway,
                            QStringLiteral("批量设置读卡器目标主机IP地址"), 300, prompter,
                            std::move(lookups), parent) {
    setObjectName(QStringLiteral("Form3"));
    c_.targetHostGroupBox =
        MakeGroupBox(this, "GroupBox2", QStringLiteral("接收读卡信息的本地电脑"), 8, 104, 584, 140);
    QGroupBox* g = c_.targetHostGroupBox;
    MakeLabel(g, "", QStringLiteral("IP地址："), 8, 24, 80, 26);
    c_.targetHostIpOctets = MakeOctetBoxes(g, "Edit", 9, 90, 24);
    c_.localIpButton =
        MakeButton(g, "Button3", QStringLiteral("<<提取本地电脑IP"), 300, 22, 150, 30);
    MakeLabel(g, "", QStringLiteral("MAC地址："), 8, 60, 80, 26);
    c_.targetHostMacAutoRadioButton =
        MakeRadioButton(g, "RadioButton5", QStringLiteral("自动搜"), 90, 60, 74, 26);
    c_.targetHostMacLockedRadioButton =
        MakeRadioButton(g, "RadioButton6", QStringLiteral("指定并锁存"), 166, 60, 104, 26);
    c_.targetHostMacAutoRadioButton->setChecked(true);
    c_.targetHostMacOctets = MakeMacBoxes(g, "Edit", 3, 90, 94, 3);
    c_.localMacButton =
        MakeButton(g, "Button4", QStringLiteral("<<提取本地电脑MAC地址"), 380, 92, 196, 30);
    addConfirmButtons(256);

    const std::pair<QPushButton*, void (CrossGatewayTargetHostDialog::*)()> buttons[] = {
        {c_.okButton, &CrossGatewayTargetHostDialog::confirm},
        {c_.localIpButton, &CrossGatewayTargetHostDialog::fillLocalIp},
        {c_.localMacButton, &CrossGatewayTargetHostDialog::fillLocalMac},
    };
    for (const auto& [button, handler] : buttons) {
        connect(button, &QPushButton::clicked, this, [this, handler] {
            Guarded(this->prompter(), this, [this, handler] { (this->*handler)(); });
        });
    }
    connect(c_.cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

}  // namespace t55::ui
