// The parameter dialog of one old-model reader.
#include "ui/OldModelSettingsDialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

#include "ui/CheckFeedback.h"
#include "ui/Controls.h"
#include "ui/DialogButtons.h"
#include "ui/Facilities.h"
#include "ui/NetDialogLayout.h"

namespace t55::ui {

namespace {

// This file's captions; the catalogue files them under this name.
struct OldNetTexts {
    Q_DECLARE_TR_FUNCTIONS(OldNetTexts)
};

}  // namespace

OldModelSettingsDialog::OldModelSettingsDialog(Prompter& prompter, LookupServices lookups,
                                               const protocol::OldReaderNetSettings& settings,
                                               QWidget* parent)
    : QDialog(parent), prompter_(prompter), lookups_(std::move(lookups)) {
    setObjectName(QStringLiteral("Form5"));
    setUpParameterDialog(this,
                         OldNetTexts::tr("更改参数并更新至读卡器 - 仅用于不支持跨网关功能的机型"),
                         kOldModelSettingsClientWidth, kOldModelSettingsClientHeight);
    constexpr int left = 16;
    constexpr int labelWidth = 190;
    constexpr int boxes = left + labelWidth;
    makeLabel(this, "", OldNetTexts::tr("机号："), left, 14, labelWidth, 26);
    c_.machineNumberEdit = makeEdit(this, "Edit1", QString(), 5, boxes, 14, 60, 26);
    makeLabel(this, "", OldNetTexts::tr("读卡器IP地址："), left, 48, labelWidth, 26);
    c_.readerIpOctets = makeOctetBoxes(this, "Edit", 2, boxes, 48);
    makeLabel(this, "", OldNetTexts::tr("读卡器子网掩码："), left, 82, labelWidth, 26);
    c_.subnetMaskOctets = makeOctetBoxes(this, "Edit", 6, boxes, 82);
    makeLabel(this, "", OldNetTexts::tr("接收读卡信息的电脑IP地址："), left, 116, labelWidth, 26);
    c_.targetHostIpOctets = makeOctetBoxes(this, "Edit", 10, boxes, 116);
    c_.localIpButton =
        makeButton(this, "Button3", OldNetTexts::tr("<<提取本地电脑IP"), boxes + 204, 114, 150, 30);
    c_.beepOnSwipeCheckBox =
        makeCheckBox(this, "CheckBox1", OldNetTexts::tr("设定为刷卡时嘀一声"), left, 150, 200, 26);
    c_.beepOnSwipeCheckBox->setChecked(true);
    makeLabel(this, "", OldNetTexts::tr("固定端口号："), left, 184, labelWidth, 26);
    c_.portEdit = makeEdit(this, "Edit14", QString(), kNoLimit, boxes, 184, 80, 26);
    makeReadOnly(c_.portEdit);
    makeLabel(this, "", OldNetTexts::tr("读卡器产品出厂序号："), left, 218, labelWidth, 26);
    c_.factorySerialEdit = makeEdit(this, "Edit15", QString(), kNoLimit, boxes, 218, 140, 26);
    makeReadOnly(c_.factorySerialEdit);
    c_.okButton =
        makeButton(this, "Button1", OldNetTexts::tr("更改并下传至读卡器"), 120, 256, 180, 34);
    c_.cancelButton = makeButton(this, "Button2", OldNetTexts::tr("退      出"), 320, 256, 120, 34);

    const auto fill = [](QLineEdit* edit, const std::string& text) {
        edit->setText(QString::fromStdString(text));
    };
    fill(c_.machineNumberEdit, settings.machineNo);
    for (std::size_t i = 0; i < 4; ++i) {
        fill(c_.readerIpOctets[i], settings.readerIp[i]);
        fill(c_.subnetMaskOctets[i], settings.subnetMask[i]);
        fill(c_.targetHostIpOctets[i], settings.hostIp[i]);
    }
    fill(c_.portEdit, settings.port);
    fill(c_.factorySerialEdit, settings.factorySerial);

    fieldEdits_ = FieldEdits({
        {core::Field::MachineNumber, {c_.machineNumberEdit}},
        {core::Field::ReaderAddress, boxesOf(c_.readerIpOctets)},
        {core::Field::SubnetMask, boxesOf(c_.subnetMaskOctets)},
        {core::Field::TargetHost, boxesOf(c_.targetHostIpOctets)},
    });
    connectHandlers(this, c_, controlTable(), prompter_);
    removeDefaultButtons(this);
    pressOnEnterWhileFocused(c_.okButton);
}

std::span<const OldModelSettingsDialog::ControlTableEntry> OldModelSettingsDialog::controlTable() {
    using Controls = OldModelSettingsControls;
    using Window = OldModelSettingsDialog;
    static const ControlTableEntry table[] = {
        T55_CONTROL("Edit1", machineNumberEdit),
        T55_BOXES(readerIpOctets, "Edit2", "Edit3", "Edit4", "Edit5"),
        T55_BOXES(subnetMaskOctets, "Edit6", "Edit7", "Edit8", "Edit9"),
        T55_BOXES(targetHostIpOctets, "Edit10", "Edit11", "Edit12", "Edit13"),
        T55_HANDLED("Button3", localIpButton, fillLocalIp),
        T55_CONTROL("CheckBox1", beepOnSwipeCheckBox),
        T55_CONTROL("Edit14", portEdit),
        T55_CONTROL("Edit15", factorySerialEdit),
        T55_HANDLED("Button1", okButton, confirm),
        T55_HANDLED("Button2", cancelButton, reject),
    };
    return table;
}

void OldModelSettingsDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // OK takes Enter while it holds the focus, so Enter right after opening confirms the row's
    // values.
    c_.okButton->setFocus();
}

protocol::OldReaderNetSettings OldModelSettingsDialog::typed() const {
    protocol::OldReaderNetSettings s;
    const auto text = [](const QLineEdit* edit) { return edit->text().toStdString(); };
    s.machineNo = text(c_.machineNumberEdit);
    for (std::size_t i = 0; i < 4; ++i) {
        s.readerIp[i] = text(c_.readerIpOctets[i]);
        s.subnetMask[i] = text(c_.subnetMaskOctets[i]);
        s.hostIp[i] = text(c_.targetHostIpOctets[i]);
    }
    s.port = text(c_.portEdit);
    s.factorySerial = text(c_.factorySerialEdit);
    s.beepOnSwipe = c_.beepOnSwipeCheckBox->isChecked();
    return s;
}

void OldModelSettingsDialog::confirm() {
    const protocol::OldReaderNetSettings typedSettings = typed();
    if (!passes(prompter_, this, protocol::CheckOldReaderNetSettings(typedSettings), fieldEdits_)) {
        return;
    }
    settings_ = typedSettings;
    accept();
}

void OldModelSettingsDialog::fillLocalIp() {
    ui::fillLocalIp(lookups_, c_.targetHostIpOctets);
}

}  // namespace t55::ui
