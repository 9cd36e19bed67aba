// the old-model reader's parameter dialog OldModelSettingsDialog.
#include "ui/OldModelSettingsDialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

#include "ui/CheckFeedback.h"
#include "ui/Controls.h"
#include "ui/Facilities.h"
#include "ui/NetDialogLayout.h"

namespace t55::ui {

OldModelSettingsDialog::OldModelSettingsDialog(Prompter& prompter, LookupServices lookups,
               const protocol::OldReaderNetSettings& settings, QWidget* parent)
    : QDialog(parent), prompter_(prompter), lookups_(std::move(lookups)) {
    SetUpParameterDialog(this,
                         QStringLiteral("更改参数并更新至读卡器 - 仅用于不支持跨网关功能的机型"),
                         kOldModelSettingsClientWidth, kOldModelSettingsClientHeight);
    constexpr int left = 16;
    constexpr int labelWidth = 190;
    constexpr int boxes = left + labelWidth;
    MakeLabel(this, "", QStringLiteral("机号："), left, 14, labelWidth, 26);
    c_.Edit1 = MakeEdit(this, "Edit1", QString(), 5, boxes, 14, 60, 26);
    const QString labels[] = {QStringLiteral("读卡器IP地址："), QStringLiteral("读卡器子网掩码："),
                              QStringLiteral("接收读卡信息的电脑IP地址：")};
    for (int row = 0; row < 3; ++row) {
        const int y = 48 + row * 34;
        MakeLabel(this, "", labels[row], left, y, labelWidth, 26);
        const auto octets = MakeOctetBoxes(this, "Edit", 2 + 4 * row, boxes, y);
        for (std::size_t i = 0; i < 4; ++i) {
            c_.EditIp[4 * static_cast<std::size_t>(row) + i] = octets[i];
        }
    }
    c_.Button3 =
        MakeButton(this, "Button3", QStringLiteral("<<提取本地电脑IP"), boxes + 204, 114, 150, 30);
    c_.CheckBox1 =
        MakeCheckBox(this, "CheckBox1", QStringLiteral("设定为刷卡时嘀一声"), left, 150, 200, 26);
    c_.CheckBox1->setChecked(true);
    MakeLabel(this, "", QStringLiteral("固定端口号："), left, 184, labelWidth, 26);
    c_.Edit14 = MakeEdit(this, "Edit14", QString(), kNoLimit, boxes, 184, 80, 26);
    MakeReadOnly(c_.Edit14);
    MakeLabel(this, "", QStringLiteral("读卡器产品出厂序号："), left, 218, labelWidth, 26);
    c_.Edit15 = MakeEdit(this, "Edit15", QString(), kNoLimit, boxes, 218, 140, 26);
    MakeReadOnly(c_.Edit15);
    c_.Button1 =
        MakeButton(this, "Button1", QStringLiteral("更改并下传至读卡器"), 120, 256, 180, 34);
    c_.Button2 = MakeButton(this, "Button2", QStringLiteral("退      出"), 320, 256, 120, 34);
    c_.Button1->setDefault(true);

    c_.Edit1->setText(QString::fromStdString(settings.machineNo));
    const protocol::OctetTexts* groups[] = {&settings.readerIp, &settings.subnetMask,
                                            &settings.hostIp};
    for (std::size_t g = 0; g < 3; ++g) {
        for (std::size_t i = 0; i < 4; ++i) {
            c_.EditIp[4 * g + i]->setText(QString::fromStdString((*groups[g])[i]));
        }
    }
    c_.Edit14->setText(QString::fromStdString(settings.port));
    c_.Edit15->setText(QString::fromStdString(settings.factorySerial));

    connect(c_.Button1, &QPushButton::clicked, this,
            [this] { Guarded(prompter_, this, [this] { Button1Click(); }); });
    connect(c_.Button3, &QPushButton::clicked, this,
            [this] { Guarded(prompter_, this, [this] { Button3Click(); }); });
    connect(c_.Button2, &QPushButton::clicked, this, &QDialog::reject);
}

void OldModelSettingsDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Enter right after opening confirms the row's values.
    c_.Button1->setFocus();
}

protocol::OldReaderNetSettings OldModelSettingsDialog::Typed() const {
    protocol::OldReaderNetSettings s;
    const auto text = [](const QLineEdit* edit) { return edit->text().toStdString(); };
    s.machineNo = text(c_.Edit1);
    for (std::size_t i = 0; i < 4; ++i) {
        s.readerIp[i] = text(c_.EditIp[i]);
        s.subnetMask[i] = text(c_.EditIp[4 + i]);
        s.hostIp[i] = text(c_.EditIp[8 + i]);
    }
    s.port = text(c_.Edit14);
    s.factorySerial = text(c_.Edit15);
    s.beepOnSwipe = c_.CheckBox1->isChecked();
    return s;
}

void OldModelSettingsDialog::Button1Click() {
    const protocol::OldReaderNetSettings typed = Typed();
    if (!Passes(prompter_, this, protocol::CheckOldReaderNetSettings(typed), *this)) {
        return;
    }
    result_ = typed;
    accept();
}

void OldModelSettingsDialog::Button3Click() {
    FillLocalIp(lookups_, {c_.EditIp[8], c_.EditIp[9], c_.EditIp[10], c_.EditIp[11]});
}

}  // namespace t55::ui
