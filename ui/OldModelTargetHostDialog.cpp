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
    addTargetHostIpRow(this, OldHostTexts::tr("接收读卡信息的电脑IP地址："),
                       QRect(16, 104, 194, 26), 210, 10);
    finishLayout(this, 176);
}

std::span<const OldModelTargetHostDialog::ControlTableEntry>
OldModelTargetHostDialog::controlTable() {
    using Controls = TargetHostRangeControls;
    using Window = OldModelTargetHostDialog;
    static const auto table = withSharedRows<Window>({
        T55_BOXES(targetHostIpOctets, "Edit10", "Edit11", "Edit12", "Edit13"),
        T55_HANDLED("Button3", localIpButton, fillLocalIp),
    });
    return table;
}

}  // namespace t55::ui
