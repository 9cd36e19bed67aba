// The batch target-host dialog of the old models.
#include "ui/OldModelTargetHostDialog.h"

#include <QPushButton>

#include "ui/Controls.h"
#include "ui/Facilities.h"
#include "ui/NetDialogLayout.h"

namespace t55::ui {

OldModelTargetHostDialog::OldModelTargetHostDialog(Prompter& prompter, LookupServices lookups,
                                                   QWidget* parent)
    : TargetHostRangeDialog(
          core::TargetHostDialog::OldModel,
          QStringLiteral("批量设置读卡器目标主机IP地址 - 仅用于不支持跨网关功能的机型"), 220,
          prompter, std::move(lookups), parent) {
    setObjectName(QStringLiteral("Form6"));
    constexpr int y = 104;
    constexpr int octetsX = 210;
    MakeLabel(this, "", QStringLiteral("接收读卡信息的电脑IP地址："), 16, y, 194, 26);
    c_.targetHostIpOctets = MakeOctetBoxes(this, "Edit", 10, octetsX, y);
    c_.localIpButton = MakeButton(this, "Button3", QStringLiteral("<<提取本地电脑IP"),
                                  octetsX + 210, y - 2, 150, 30);
    addConfirmButtons(176);

    const std::pair<QPushButton*, void (OldModelTargetHostDialog::*)()> buttons[] = {
        {c_.okButton, &OldModelTargetHostDialog::confirm},
        {c_.localIpButton, &OldModelTargetHostDialog::fillLocalIp},
    };
    for (const auto& [button, handler] : buttons) {
        connect(button, &QPushButton::clicked, this, [this, handler] {
            Guarded(this->prompter(), this, [this, handler] { (this->*handler)(); });
        });
    }
    connect(c_.cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

}  // namespace t55::ui
