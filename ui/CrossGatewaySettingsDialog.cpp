// The parameter dialog of one cross-gateway reader.
#include "ui/CrossGatewaySettingsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "core/NetDialogChecks.h"
#include "ui/CheckFeedback.h"
#include "ui/Controls.h"
#include "ui/DialogButtons.h"
#include "ui/Facilities.h"
#include "ui/NetDialogLayout.h"

namespace t55::ui {

namespace {

// This file's captions; the catalogue files them under this name.
struct NetTexts {
    Q_DECLARE_TR_FUNCTIONS(NetTexts)
};

// Taken when the dialog is made, in the window's language then.
QString ArpNote() {
    // One text serves both MAC address groups, the host's and the gateway's.
    return NetTexts::tr("指定并锁存可防止ARP骗攻击导致IP地址和MAC地址不对应及网络通信不正常。");
}

}  // namespace

CrossGatewaySettingsDialog::CrossGatewaySettingsDialog(Prompter& prompter, LookupServices lookups,
                                                       const protocol::ReaderNetSettings& settings,
                                                       QWidget* parent)
    : QDialog(parent), prompter_(prompter), lookups_(std::move(lookups)) {
    setObjectName(QStringLiteral("Form2"));
    setUpParameterDialog(this, NetTexts::tr("更改参数并更新至读卡器"),
                         kCrossGatewaySettingsClientWidth, kCrossGatewaySettingsClientHeight);
    constexpr int left = 16;
    const CaptionedRows rows(this, left, 130);
    c_.machineNumberEdit = rows.edit(NetTexts::tr("机号："), 12, "Edit1", 5, 60);
    c_.readerIpOctets = rows.octets(NetTexts::tr("读卡器IP地址："), 44, "EditIp", 1);
    c_.dhcpCheckBox = makeCheckBox(this, "CheckBox2", NetTexts::tr("户用DHCP功能，自动获得IP地址"),
                                   350, 44, 270, 26);
    c_.subnetMaskOctets = rows.octets(NetTexts::tr("读卡器子网掩码："), 76, "EditIp", 5);

    c_.targetHostGroupBox =
        makeGroupBox(this, "GroupBox2", NetTexts::tr("接收读卡信息的本地电脑"), 8, 108, 624, 150);
    QGroupBox* g = c_.targetHostGroupBox;
    makeLabel(g, "", NetTexts::tr("IP地址："), 8, 24, 80, 26);
    c_.targetHostIpOctets = makeOctetBoxes(g, "EditIp", 9, 90, 24);
    c_.localIpButton = makeLocalIpButton(g, "Button4", 300, 22);
    c_.broadcastButton = makeButton(g, "Button7", NetTexts::tr("<<设为广播式"), 456, 22, 150, 30);
    makeLabel(g, "", NetTexts::tr("MAC地址："), 8, 58, 80, 26);
    c_.targetHostMacAutoRadioButton =
        makeRadioButton(g, "RadioButton5", NetTexts::tr("自动搜"), 90, 58, 74, 26);
    c_.targetHostMacLockedRadioButton =
        makeRadioButton(g, "RadioButton6", NetTexts::tr("指定并锁存"), 166, 58, 104, 26);
    c_.targetHostMacOctets = makeMacBoxes(g, "EditMac", 1, 276, 58, 2);
    c_.localMacButton =
        makeButton(g, "Button5", NetTexts::tr("<<提取本地电脑MAC地址"), 276, 88, 220, 30);
    QLabel* note = makeLabel(g, "", ArpNote(), 8, 120, 608, 24);
    note->setWordWrap(true);

    c_.gatewayGroupBox =
        makeGroupBox(this, "GroupBox3", NetTexts::tr("读卡器对应的网关"), 8, 266, 624, 150);
    g = c_.gatewayGroupBox;
    makeLabel(g, "", NetTexts::tr("读卡器对应的网关IP地址："), 8, 24, 176, 26);
    c_.gatewayIpOctets = makeOctetBoxes(g, "EditIp", 13, 186, 24);
    c_.gatewayMacButton =
        makeButton(g, "Button6", NetTexts::tr("<<从IP查MAC地址"), 396, 22, 160, 30);
    makeLabel(g, "", NetTexts::tr("网关MAC地址："), 8, 58, 100, 26);
    c_.gatewayMacAutoRadioButton =
        makeRadioButton(g, "RadioButton3", NetTexts::tr("自动搜"), 110, 58, 74, 26);
    c_.gatewayMacLockedRadioButton =
        makeRadioButton(g, "RadioButton4", NetTexts::tr("指定并锁存"), 186, 58, 104, 26);
    c_.gatewayMacOctets = makeMacBoxes(g, "EditMac", 7, 296, 58, 2);
    c_.localGatewaysButton = makeButton(
        g, "Button3", NetTexts::tr("读取本地电脑网关（不一定是读卡器的）"), 8, 88, 330, 30);
    note = makeLabel(g, "", ArpNote(), 8, 120, 608, 24);
    note->setWordWrap(true);

    c_.beepOnSwipeCheckBox =
        makeCheckBox(this, "CheckBox1", NetTexts::tr("设定为刷卡时嘀一声"), left, 426, 170, 26);
    makeLabel(this, "", NetTexts::tr("有卡时"), 192, 426, 48, 26);
    c_.resendComboBox = makeComboBox(this, "ComboBox2", false, 240, 426, 186, 26);
    c_.resendComboBox->addItems({NetTexts::tr("不重发"), NetTexts::tr("每1秒重发刷卡信息"),
                                 NetTexts::tr("每2秒重发刷卡信息 "),
                                 NetTexts::tr("每5秒重发刷卡信息 "),
                                 NetTexts::tr("每10秒重发刷卡信息")});
    makeLabel(this, "", NetTexts::tr("卡离开时"), 436, 426, 64, 26);
    c_.cardLeaveComboBox = makeComboBox(this, "ComboBox1", false, 500, 426, 132, 26);
    c_.cardLeaveComboBox->addItems({NetTexts::tr("不发"), NetTexts::tr("发【卡离开信息】")});
    makeLabel(this, "", NetTexts::tr("固定端口号："), left, 462, 100, 26);
    c_.portEdit = makeEdit(this, "Edit2", QString(), kNoLimit, 116, 462, 80, 26);
    makeLabel(this, "", NetTexts::tr("读卡器产品出厂序号："), 210, 462, 150, 26);
    c_.factorySerialEdit = makeEdit(this, "Edit3", QString(), kNoLimit, 360, 462, 140, 26);
    makeReadOnly(c_.factorySerialEdit);
    const ConfirmButtons confirmButtons =
        makeConfirmButtons(this, "Button1", "Button2", NetTexts::tr("退      出"), 190, 504);
    c_.okButton = confirmButtons.ok;
    c_.cancelButton = confirmButtons.cancel;

    // The record's values.
    showText(c_.machineNumberEdit, settings.machineNo);
    showTexts(c_.readerIpOctets, settings.readerIp);
    showTexts(c_.subnetMaskOctets, settings.subnetMask);
    showTexts(c_.targetHostIpOctets, settings.hostIp);
    showTexts(c_.gatewayIpOctets, settings.gatewayIp);
    showTexts(c_.targetHostMacOctets, settings.hostMac);
    showTexts(c_.gatewayMacOctets, settings.gatewayMac);
    (settings.hostMacAuto ? c_.targetHostMacAutoRadioButton : c_.targetHostMacLockedRadioButton)
        ->setChecked(true);
    (settings.gatewayMacAuto ? c_.gatewayMacAutoRadioButton : c_.gatewayMacLockedRadioButton)
        ->setChecked(true);
    c_.dhcpCheckBox->setChecked(settings.dhcp);
    c_.beepOnSwipeCheckBox->setChecked(settings.beepOnSwipe);
    c_.cardLeaveComboBox->setCurrentIndex(settings.cardLeaveReport ? 1 : 0);
    c_.resendComboBox->setCurrentIndex(
        settings.resendIndex >= 0 && settings.resendIndex <= 4 ? settings.resendIndex : -1);
    showText(c_.portEdit, settings.port);
    showText(c_.factorySerialEdit, settings.factorySerial);

    fieldEdits_ = FieldEdits({
        {core::Field::MachineNumber, {c_.machineNumberEdit}},
        {core::Field::ReaderPort, {c_.portEdit}},
        {core::Field::ReaderAddress, boxesOf(c_.readerIpOctets)},
        {core::Field::SubnetMask, boxesOf(c_.subnetMaskOctets)},
        {core::Field::TargetHost, boxesOf(c_.targetHostIpOctets)},
        {core::Field::Gateway, boxesOf(c_.gatewayIpOctets)},
        {core::Field::HostMac, boxesOf(c_.targetHostMacOctets)},
        {core::Field::GatewayMac, boxesOf(c_.gatewayMacOctets)},
    });
    connectHandlers(this, c_, controlTable(), prompter_);
    removeDefaultButtons(this);
}

std::span<const CrossGatewaySettingsDialog::ControlTableEntry>
CrossGatewaySettingsDialog::controlTable() {
    using Controls = CrossGatewaySettingsControls;
    using Window = CrossGatewaySettingsDialog;
    static const ControlTableEntry table[] = {
        T55_CONTROL("Edit1", machineNumberEdit),
        T55_BOXES(readerIpOctets, "EditIp1", "EditIp2", "EditIp3", "EditIp4"),
        T55_CONTROL("CheckBox2", dhcpCheckBox),
        T55_BOXES(subnetMaskOctets, "EditIp5", "EditIp6", "EditIp7", "EditIp8"),
        T55_CONTROL("GroupBox2", targetHostGroupBox),
        T55_BOXES(targetHostIpOctets, "EditIp9", "EditIp10", "EditIp11", "EditIp12"),
        T55_HANDLED("Button4", localIpButton, fillLocalIp),
        T55_HANDLED("Button7", broadcastButton, fillBroadcastHost),
        T55_CONTROL("RadioButton5", targetHostMacAutoRadioButton),
        T55_CONTROL("RadioButton6", targetHostMacLockedRadioButton),
        T55_BOXES(targetHostMacOctets, "EditMac1", "EditMac2", "EditMac3", "EditMac4", "EditMac5",
                  "EditMac6"),
        T55_HANDLED("Button5", localMacButton, fillLocalMac),
        T55_CONTROL("GroupBox3", gatewayGroupBox),
        T55_BOXES(gatewayIpOctets, "EditIp13", "EditIp14", "EditIp15", "EditIp16"),
        T55_HANDLED("Button6", gatewayMacButton, fillGatewayMac),
        T55_CONTROL("RadioButton3", gatewayMacAutoRadioButton),
        T55_CONTROL("RadioButton4", gatewayMacLockedRadioButton),
        T55_BOXES(gatewayMacOctets, "EditMac7", "EditMac8", "EditMac9", "EditMac10", "EditMac11",
                  "EditMac12"),
        T55_HANDLED("Button3", localGatewaysButton, showLocalGateways),
        T55_CONTROL("CheckBox1", beepOnSwipeCheckBox),
        T55_CONTROL("ComboBox2", resendComboBox),
        T55_CONTROL("ComboBox1", cardLeaveComboBox),
        T55_CONTROL("Edit2", portEdit),
        T55_CONTROL("Edit3", factorySerialEdit),
        T55_HANDLED("Button1", okButton, confirm),
        T55_HANDLED("Button2", cancelButton, reject),
    };
    return table;
}

protocol::ReaderNetSettings CrossGatewaySettingsDialog::typed() const {
    protocol::ReaderNetSettings s;
    s.machineNo = typedText(c_.machineNumberEdit);
    s.readerIp = typedTexts(c_.readerIpOctets);
    s.subnetMask = typedTexts(c_.subnetMaskOctets);
    s.hostIp = typedTexts(c_.targetHostIpOctets);
    s.gatewayIp = typedTexts(c_.gatewayIpOctets);
    s.hostMacAuto = !c_.targetHostMacLockedRadioButton->isChecked();
    s.gatewayMacAuto = !c_.gatewayMacLockedRadioButton->isChecked();
    s.hostMac = typedTexts(c_.targetHostMacOctets);
    s.gatewayMac = typedTexts(c_.gatewayMacOctets);
    s.port = typedText(c_.portEdit);
    s.factorySerial = typedText(c_.factorySerialEdit);
    s.dhcp = c_.dhcpCheckBox->isChecked();
    s.beepOnSwipe = c_.beepOnSwipeCheckBox->isChecked();
    s.cardLeaveReport = c_.cardLeaveComboBox->currentIndex() == 1;
    s.resendIndex = c_.resendComboBox->currentIndex();
    return s;
}

void CrossGatewaySettingsDialog::confirm() {
    const protocol::ReaderNetSettings typedSettings = typed();
    auto checked = protocol::ReadReaderNetSettings(typedSettings);
    if (!passes(prompter_, this, checked.refused, fieldEdits_)) {
        return;
    }
    settings_ = protocol::ConfirmedReaderNetSettings(typedSettings);
    params_ = std::move(checked.value);
    accept();
}

// Shows one message for each gateway, numbered from 1, and leaves the gateway boxes alone, since
// this computer's gateway need not be the reader's. If there are no gateways, nothing appears.
void CrossGatewaySettingsDialog::showLocalGateways() {
    const std::vector<std::string> gateways = lookups_.gateways();
    for (std::size_t i = 0; i < gateways.size(); ++i) {
        prompter_.showMessage(this,
                              QString::fromStdString(net::GatewayMessage(i + 1, gateways[i])));
    }
}

void CrossGatewaySettingsDialog::fillLocalIp() {
    // The member function hides the free one of the same name, so the call would not compile
    // without the ui:: in front.
    ui::fillLocalIp(lookups_, c_.targetHostIpOctets);
}

void CrossGatewaySettingsDialog::fillLocalMac() {
    ui::fillLocalMac(lookups_, prompter_, this, c_.targetHostMacOctets);
}

void CrossGatewaySettingsDialog::fillGatewayMac() {
    const std::array<std::string, 4> gateway = typedTexts(c_.gatewayIpOctets);
    const auto checked = core::ReadGatewayLookup(gateway);
    if (!passes(prompter_, this, checked.refused, fieldEdits_)) {
        return;
    }
    const auto mac = lookups_.resolveMac(checked.value);
    if (!mac) {
        prompter_.showMessage(
            this, QString::fromUtf8(net::kHostNotOnlineMessage.data(),
                                    static_cast<qsizetype>(net::kHostNotOnlineMessage.size())));
        return;
    }
    fillMac(*mac, c_.gatewayMacOctets);
}

// The reader then sends its card reports to every host.
void CrossGatewaySettingsDialog::fillBroadcastHost() {
    for (QLineEdit* octet : c_.targetHostIpOctets) {
        octet->setText(QStringLiteral("255"));
    }
    for (QLineEdit* octet : c_.targetHostMacOctets) {
        octet->setText(QStringLiteral("FF"));
    }
}

}  // namespace t55::ui
