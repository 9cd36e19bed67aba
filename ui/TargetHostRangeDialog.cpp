// The batch target-host dialogs CrossGatewayTargetHostDialog and OldModelTargetHostDialog.
#include "ui/TargetHostRangeDialog.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>

#include "ui/CheckFeedback.h"
#include "ui/Controls.h"
#include "ui/Facilities.h"
#include "ui/NetDialogLayout.h"

namespace t55::ui {

TargetHostRangeDialog::TargetHostRangeDialog(core::TargetHostDialog kind, Prompter& prompter,
                               LookupServices lookups, QWidget* parent)
    : QDialog(parent), kind_(kind), prompter_(prompter), lookups_(std::move(lookups)) {
    const bool crossGateway = kind == core::TargetHostDialog::CrossGateway;
    setObjectName(crossGateway ? QStringLiteral("Form3") : QStringLiteral("Form6"));
    SetUpParameterDialog(
        this,
        crossGateway
            ? QStringLiteral("批量设置读卡器目标主机IP地址")
            : QStringLiteral("批量设置读卡器目标主机IP地址 - 仅用于不支持跨网关功能的机型"),
        600, crossGateway ? 300 : 220);

    c_.GroupBox1 = MakeGroupBox(this, "GroupBox1", QStringLiteral("选择读卡器"), 8, 8, 584, 88);
    c_.RadioButton1 = MakeRadioButton(c_.GroupBox1, "RadioButton1", QStringLiteral("所有读卡器"),
                                      10, 22, 140, 26);
    c_.RadioButton2 = MakeRadioButton(c_.GroupBox1, "RadioButton2",
                                      QStringLiteral("机号从        到"), 10, 54, 200, 26);
    c_.RadioButton2->setChecked(true);
    PlaceRangeBoxes();
    int y = 104;
    QWidget* hostParent = this;
    int hostX = 210;
    if (crossGateway) {
        QGroupBox* g = MakeGroupBox(this, "GroupBox2", QStringLiteral("接收读卡信息的本地电脑"), 8,
                                    104, 584, 140);
        hostParent = g;
        y = 24;
        hostX = 90;
        MakeLabel(g, "", QStringLiteral("IP地址："), 8, y, 80, 26);
    } else {
        MakeLabel(this, "", QStringLiteral("接收读卡信息的电脑IP地址："), 16, y, 194, 26);
    }
    c_.host = MakeOctetBoxes(hostParent, "Edit", crossGateway ? 9 : 10, hostX, y);
    c_.Button3 = MakeButton(hostParent, "Button3", QStringLiteral("<<提取本地电脑IP"), hostX + 210,
                            y - 2, 150, 30);
    if (crossGateway) {
        QWidget* g = hostParent;
        MakeLabel(g, "", QStringLiteral("MAC地址："), 8, 60, 80, 26);
        c_.RadioButton5 =
            MakeRadioButton(g, "RadioButton5", QStringLiteral("自动搜"), 90, 60, 74, 26);
        c_.RadioButton6 =
            MakeRadioButton(g, "RadioButton6", QStringLiteral("指定并锁存"), 166, 60, 104, 26);
        c_.RadioButton5->setChecked(true);
        c_.mac = MakeMacBoxes(g, "Edit", 3, 90, 94, 3);
        c_.Button4 =
            MakeButton(g, "Button4", QStringLiteral("<<提取本地电脑MAC地址"), 380, 92, 196, 30);
    }
    const int buttons = crossGateway ? 256 : 176;
    c_.Button2 =
        MakeButton(this, "Button2", QStringLiteral("更改并下传至读卡器"), 140, buttons, 180, 34);
    c_.Button1 = MakeButton(this, "Button1", QStringLiteral("退  出"), 340, buttons, 120, 34);

    connect(c_.Button2, &QPushButton::clicked, this,
            [this] { Guarded(prompter_, this, [this] { Button2Click(); }); });
    connect(c_.Button3, &QPushButton::clicked, this,
            [this] { Guarded(prompter_, this, [this] { Button3Click(); }); });
    if (c_.Button4 != nullptr) {
        connect(c_.Button4, &QPushButton::clicked, this,
                [this] { Guarded(prompter_, this, [this] { Button4Click(); }); });
    }
    connect(c_.Button1, &QPushButton::clicked, this, &QDialog::reject);
}

// The caption reads "机号从        到" with the boxes in its blanks: the button shows its words up
// to the blanks, the first box follows, then "到" and the second box, whatever width the font
// in use gives the blanks. Both boxes stay enabled whichever button is chosen.
void TargetHostRangeDialog::PlaceRangeBoxes() {
    constexpr int boxWidth = 60;
    constexpr int y = 54;
    QRadioButton* radio = c_.RadioButton2;
    const QFontMetrics metrics(radio->font());
    QStyleOptionButton option;
    option.initFrom(radio);
    const int textStart =
        radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio).x();
    const int leadWidth = metrics.horizontalAdvance(QStringLiteral("机号从"));
    radio->resize(textStart + leadWidth + 4, radio->height());
    const int boxStart = radio->x() + radio->width() + 2;
    c_.Edit1 = MakeEdit(c_.GroupBox1, "Edit1", QString(), 5, boxStart, y, boxWidth, 26);
    const int toWidth = metrics.horizontalAdvance(QStringLiteral("到")) + 12;
    MakeSeparator(c_.GroupBox1, QStringLiteral("到"), boxStart + boxWidth, y, toWidth, 26);
    c_.Edit2 = MakeEdit(c_.GroupBox1, "Edit2", QString(), 5, boxStart + boxWidth + toWidth, y,
                        boxWidth, 26);
}

protocol::TargetHostBatch TargetHostRangeDialog::Typed() const {
    protocol::TargetHostBatch batch;
    batch.allReaders = !c_.RadioButton2->isChecked();
    batch.firstMachineNo = c_.Edit1->text().toStdString();
    batch.lastMachineNo = c_.Edit2->text().toStdString();
    for (std::size_t i = 0; i < 4; ++i) {
        batch.hostIp[i] = c_.host[i]->text().toStdString();
    }
    batch.hostMacAuto = c_.RadioButton6 == nullptr || !c_.RadioButton6->isChecked();
    for (std::size_t i = 0; i < 6 && c_.mac[i] != nullptr; ++i) {
        batch.hostMac[i] = c_.mac[i]->text().toStdString();
    }
    return batch;
}

void TargetHostRangeDialog::Button2Click() {
    const protocol::TargetHostBatch typed = Typed();
    if (!Passes(prompter_, this, protocol::CheckTargetHostBatch(kind_, typed), *this)) {
        return;
    }
    result_ = protocol::ConfirmedTargetHostBatch(kind_, typed);
    accept();
}

void TargetHostRangeDialog::Button3Click() {
    FillLocalIp(lookups_, c_.host);
}

void TargetHostRangeDialog::Button4Click() {
    FillLocalMac(lookups_, prompter_, this, c_.mac);
}

}  // namespace t55::ui
