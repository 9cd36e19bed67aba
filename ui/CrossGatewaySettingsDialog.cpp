// the cross-gateway reader's parameter dialog CrossGatewaySettingsDialog.
#include "ui/CrossGatewaySettingsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "core/NetDialogChecks.h"
#include "ui/CheckFeedback.h"
#include "ui/Controls.h"
#include "ui/Facilities.h"
#include "ui/NetDialogLayout.h"

namespace t55::ui {

namespace {

const QString kArpNote =
    QStringLiteral("指定并锁存可防止ARP骗攻击导致IP地址和MAC地址不对应及网络通信不正常。");

}  // namespace

CrossGatewaySettingsDialog::CrossGatewaySettingsDialog(Prompter& prompter, LookupServices lookups,
               const protocol::ReaderNetSettings& settings, QWidget* parent)
    : QDialog(parent), prompter_(prompter), lookups_(std::move(lookups)) {
    SetUpParameterDialog(this, QStringLiteral("更改参数并更新至读卡器"), kCrossGatewaySettingsClientWidth,
                         kCrossGatewaySettingsClientHeight);
    constexpr int labelWidth = 130;
    constexpr int left = 16;
    MakeLabel(this, "", QStringLiteral("机号："), left, 12, labelWidth, 26);
    c_.Edit1 = MakeEdit(this, "Edit1", QString(), 5, left + labelWidth, 12, 60, 26);
    MakeLabel(this, "", QStringLiteral("读卡器IP地址："), left, 44, labelWidth, 26);
    const auto reader = MakeOctetBoxes(this, "EditIp", 1, left + labelWidth, 44);
    c_.CheckBox2 = MakeCheckBox(this, "CheckBox2", QStringLiteral("户用DHCP功能，自动获得IP地址"),
                                350, 44, 270, 26);
    MakeLabel(this, "", QStringLiteral("读卡器子网掩码："), left, 76, labelWidth, 26);
    const auto mask = MakeOctetBoxes(this, "EditIp", 5, left + labelWidth, 76);

    c_.GroupBox2 =
        MakeGroupBox(this, "GroupBox2", QStringLiteral("接收读卡信息的本地电脑"), 8, 108, 624, 150);
    QGroupBox* g = c_.GroupBox2;
    MakeLabel(g, "", QStringLiteral("IP地址："), 8, 24, 80, 26);
    const auto host = MakeOctetBoxes(g, "EditIp", 9, 90, 24);
    c_.Button4 = MakeButton(g, "Button4", QStringLiteral("<<提取本地电脑IP"), 300, 22, 150, 30);
    c_.Button7 = MakeButton(g, "Button7", QStringLiteral("<<设为广播式"), 456, 22, 150, 30);
    MakeLabel(g, "", QStringLiteral("MAC地址："), 8, 58, 80, 26);
    c_.RadioButton5 = MakeRadioButton(g, "RadioButton5", QStringLiteral("自动搜"), 90, 58, 74, 26);
    c_.RadioButton6 =
        MakeRadioButton(g, "RadioButton6", QStringLiteral("指定并锁存"), 166, 58, 104, 26);
    const auto hostMac = MakeMacBoxes(g, "EditMac", 1, 276, 58, 2);
    c_.Button5 =
        MakeButton(g, "Button5", QStringLiteral("<<提取本地电脑MAC地址"), 276, 88, 220, 30);
    QLabel* note = MakeLabel(g, "", kArpNote, 8, 120, 608, 24);
    note->setWordWrap(true);

    c_.GroupBox3 =
        MakeGroupBox(this, "GroupBox3", QStringLiteral("读卡器对应的网关"), 8, 266, 624, 150);
    g = c_.GroupBox3;
    MakeLabel(g, "", QStringLiteral("读卡器对应的网关IP地址："), 8, 24, 176, 26);
    const auto gateway = MakeOctetBoxes(g, "EditIp", 13, 186, 24);
    c_.Button6 = MakeButton(g, "Button6", QStringLiteral("<<从IP查MAC地址"), 396, 22, 160, 30);
    MakeLabel(g, "", QStringLiteral("网关MAC地址："), 8, 58, 100, 26);
    c_.RadioButton3 = MakeRadioButton(g, "RadioButton3", QStringLiteral("自动搜"), 110, 58, 74, 26);
    c_.RadioButton4 =
        MakeRadioButton(g, "RadioButton4", QStringLiteral("指定并锁存"), 186, 58, 104, 26);
    const auto gatewayMac = MakeMacBoxes(g, "EditMac", 7, 296, 58, 2);
    c_.Button3 = MakeButton(g, "Button3", QStringLiteral("读取本地电脑网关（不一定是读卡器的）"), 8,
                            88, 330, 30);
    note = MakeLabel(g, "", kArpNote, 8, 120, 608, 24);
    note->setWordWrap(true);

    c_.CheckBox1 =
        MakeCheckBox(this, "CheckBox1", QStringLiteral("设定为刷卡时嘀一声"), left, 426, 170, 26);
    MakeLabel(this, "", QStringLiteral("有卡时"), 192, 426, 48, 26);
    c_.ComboBox2 = MakeComboBox(this, "ComboBox2", false, 240, 426, 186, 26);
    c_.ComboBox2->addItems({QStringLiteral("不重发"), QStringLiteral("每1秒重发刷卡信息"),
                            QStringLiteral("每2秒重发刷卡信息 "),
                            QStringLiteral("每5秒重发刷卡信息 "),
                            QStringLiteral("每10秒重发刷卡信息")});
    MakeLabel(this, "", QStringLiteral("卡离开时"), 436, 426, 64, 26);
    c_.ComboBox1 = MakeComboBox(this, "ComboBox1", false, 500, 426, 132, 26);
    c_.ComboBox1->addItems({QStringLiteral("不发"), QStringLiteral("发【卡离开信息】")});
    MakeLabel(this, "", QStringLiteral("固定端口号："), left, 462, 100, 26);
    c_.Edit2 = MakeEdit(this, "Edit2", QString(), kNoLimit, 116, 462, 80, 26);
    MakeLabel(this, "", QStringLiteral("读卡器产品出厂序号："), 210, 462, 150, 26);
    c_.Edit3 = MakeEdit(this, "Edit3", QString(), kNoLimit, 360, 462, 140, 26);
    MakeReadOnly(c_.Edit3);
    c_.Button1 =
        MakeButton(this, "Button1", QStringLiteral("更改并下传至读卡器"), 190, 504, 180, 34);
    c_.Button2 = MakeButton(this, "Button2", QStringLiteral("退      出"), 390, 504, 120, 34);

    for (std::size_t i = 0; i < 4; ++i) {
        c_.EditIp[i] = reader[i];
        c_.EditIp[4 + i] = mask[i];
        c_.EditIp[8 + i] = host[i];
        c_.EditIp[12 + i] = gateway[i];
    }
    for (std::size_t i = 0; i < 6; ++i) {
        c_.EditMac[i] = hostMac[i];
        c_.EditMac[6 + i] = gatewayMac[i];
    }

    // The record's values.
    c_.Edit1->setText(QString::fromStdString(settings.machineNo));
    const protocol::OctetTexts* groups[] = {&settings.readerIp, &settings.subnetMask,
                                            &settings.hostIp, &settings.gatewayIp};
    for (std::size_t g4 = 0; g4 < 4; ++g4) {
        for (std::size_t i = 0; i < 4; ++i) {
            c_.EditIp[4 * g4 + i]->setText(QString::fromStdString((*groups[g4])[i]));
        }
    }
    for (std::size_t i = 0; i < 6; ++i) {
        c_.EditMac[i]->setText(QString::fromStdString(settings.hostMac[i]));
        c_.EditMac[6 + i]->setText(QString::fromStdString(settings.gatewayMac[i]));
    }
    (settings.hostMacAuto ? c_.RadioButton5 : c_.RadioButton6)->setChecked(true);
    (settings.gatewayMacAuto ? c_.RadioButton3 : c_.RadioButton4)->setChecked(true);
    c_.CheckBox2->setChecked(settings.dhcp);
    c_.CheckBox1->setChecked(settings.beepOnSwipe);
    c_.ComboBox1->setCurrentIndex(settings.cardLeaveReport ? 1 : 0);
    c_.ComboBox2->setCurrentIndex(
        settings.resendIndex >= 0 && settings.resendIndex <= 4 ? settings.resendIndex : -1);
    c_.Edit2->setText(QString::fromStdString(settings.port));
    c_.Edit3->setText(QString::fromStdString(settings.factorySerial));

    const std::pair<QPushButton*, void (CrossGatewaySettingsDialog::*)()> buttons[] = {
        {c_.Button1, &CrossGatewaySettingsDialog::Button1Click}, {c_.Button3, &CrossGatewaySettingsDialog::Button3Click},
        {c_.Button4, &CrossGatewaySettingsDialog::Button4Click}, {c_.Button5, &CrossGatewaySettingsDialog::Button5Click},
        {c_.Button6, &CrossGatewaySettingsDialog::Button6Click}, {c_.Button7, &CrossGatewaySettingsDialog::Button7Click},
    };
    for (const auto& [button, handler] : buttons) {
        connect(button, &QPushButton::clicked, this, [this, handler] {
            Guarded(prompter_, this, [this, handler] { (this->*handler)(); });
        });
    }
    connect(c_.Button2, &QPushButton::clicked, this, &QDialog::reject);
}

protocol::ReaderNetSettings CrossGatewaySettingsDialog::Typed() const {
    protocol::ReaderNetSettings s;
    const auto text = [](const QLineEdit* edit) { return edit->text().toStdString(); };
    s.machineNo = text(c_.Edit1);
    for (std::size_t i = 0; i < 4; ++i) {
        s.readerIp[i] = text(c_.EditIp[i]);
        s.subnetMask[i] = text(c_.EditIp[4 + i]);
        s.hostIp[i] = text(c_.EditIp[8 + i]);
        s.gatewayIp[i] = text(c_.EditIp[12 + i]);
    }
    s.hostMacAuto = !c_.RadioButton6->isChecked();
    s.gatewayMacAuto = !c_.RadioButton4->isChecked();
    for (std::size_t i = 0; i < 6; ++i) {
        s.hostMac[i] = text(c_.EditMac[i]);
        s.gatewayMac[i] = text(c_.EditMac[6 + i]);
    }
    s.port = text(c_.Edit2);
    s.factorySerial = text(c_.Edit3);
    s.dhcp = c_.CheckBox2->isChecked();
    s.beepOnSwipe = c_.CheckBox1->isChecked();
    s.cardLeaveReport = c_.ComboBox1->currentIndex() == 1;
    s.resendIndex = c_.ComboBox2->currentIndex();
    return s;
}

void CrossGatewaySettingsDialog::Button1Click() {
    const protocol::ReaderNetSettings typed = Typed();
    if (!Passes(prompter_, this, protocol::CheckReaderNetSettings(typed), *this)) {
        return;
    }
    result_ = protocol::ConfirmedReaderNetSettings(typed);
    accept();
}

void CrossGatewaySettingsDialog::Button3Click() {
    const std::vector<std::string> gateways = lookups_.gateways();
    for (std::size_t i = 0; i < gateways.size(); ++i) {
        prompter_.ShowMessage(this,
                              QString::fromStdString(net::GatewayMessage(i + 1, gateways[i])));
    }
}

void CrossGatewaySettingsDialog::Button4Click() {
    FillLocalIp(lookups_, {c_.EditIp[8], c_.EditIp[9], c_.EditIp[10], c_.EditIp[11]});
}

void CrossGatewaySettingsDialog::Button5Click() {
    FillLocalMac(
        lookups_, prompter_, this,
        {c_.EditMac[0], c_.EditMac[1], c_.EditMac[2], c_.EditMac[3], c_.EditMac[4], c_.EditMac[5]});
}

void CrossGatewaySettingsDialog::Button6Click() {
    std::array<std::string, 4> gateway;
    for (std::size_t i = 0; i < 4; ++i) {
        gateway[i] = c_.EditIp[12 + i]->text().toStdString();
    }
    if (!Passes(prompter_, this, core::CheckGatewayLookup(gateway), *this)) {
        return;
    }
    core::Ipv4Address::Octets address{};
    for (std::size_t i = 0; i < 4; ++i) {
        address[i] = static_cast<std::uint8_t>(core::ValueOfIntegerText(gateway[i]));
    }
    const auto mac = lookups_.resolveMac(address);
    if (!mac) {
        prompter_.ShowMessage(
            this, QString::fromUtf8(net::kHostNotOnlineMessage.data(),
                                    static_cast<qsizetype>(net::kHostNotOnlineMessage.size())));
        return;
    }
    FillMac(*mac, {c_.EditMac[6], c_.EditMac[7], c_.EditMac[8], c_.EditMac[9], c_.EditMac[10],
                   c_.EditMac[11]});
}

// The reader then sends its card reports to every host.
void CrossGatewaySettingsDialog::Button7Click() {
    for (std::size_t i = 8; i < 12; ++i) {
        c_.EditIp[i]->setText(QStringLiteral("255"));
    }
    for (std::size_t i = 0; i < 6; ++i) {
        c_.EditMac[i]->setText(QStringLiteral("FF"));
    }
}

}  // namespace t55::ui
