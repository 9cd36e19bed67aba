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
    const CaptionedRows rows(this, left, 190);
    const int boxes = rows.boxesX();
    c_.machineNumberEdit = rows.edit(OldNetTexts::tr("机号："), 14, "Edit1", 5, 60);
    c_.readerIpOctets = rows.octets(OldNetTexts::tr("读卡器IP地址："), 48, "Edit", 2);
    c_.subnetMaskOctets = rows.octets(OldNetTexts::tr("读卡器子网掩码："), 82, "Edit", 6);
    c_.targetHostIpOctets =
        rows.octets(OldNetTexts::tr("接收读卡信息的电脑IP地址："), 116, "Edit", 10);
    c_.localIpButton = makeLocalIpButton(this, "Button3", boxes + 204, 114);
    c_.beepOnSwipeCheckBox =
        makeCheckBox(this, "CheckBox1", OldNetTexts::tr("设定为刷卡时嘀一声"), left, 150, 200, 26);
    c_.beepOnSwipeCheckBox->setChecked(true);
    c_.portEdit = rows.edit(OldNetTexts::tr("固定端口号："), 184, "Edit14", kNoLimit, 80);
    makeReadOnly(c_.portEdit);
    c_.factorySerialEdit =
        rows.edit(OldNetTexts::tr("读卡器产品出厂序号："), 218, "Edit15", kNoLimit, 140);
    makeReadOnly(c_.factorySerialEdit);
    const ConfirmButtons confirmButtons =
        makeConfirmButtons(this, "Button1", "Button2", OldNetTexts::tr("退      出"), 120, 256);
    c_.okButton = confirmButtons.ok;
    c_.cancelButton = confirmButtons.cancel;

    showText(c_.machineNumberEdit, settings.machineNo);
    showTexts(c_.readerIpOctets, settings.readerIp);
    showTexts(c_.subnetMaskOctets, settings.subnetMask);
    showTexts(c_.targetHostIpOctets, settings.hostIp);
    showText(c_.portEdit, settings.port);
    showText(c_.factorySerialEdit, settings.factorySerial);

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
    s.machineNo = typedText(c_.machineNumberEdit);
    s.readerIp = typedTexts(c_.readerIpOctets);
    s.subnetMask = typedTexts(c_.subnetMaskOctets);
    s.hostIp = typedTexts(c_.targetHostIpOctets);
    s.port = typedText(c_.portEdit);
    s.factorySerial = typedText(c_.factorySerialEdit);
    s.beepOnSwipe = c_.beepOnSwipeCheckBox->isChecked();
    return s;
}

void OldModelSettingsDialog::confirm() {
    const protocol::OldReaderNetSettings typedSettings = typed();
    auto checked = protocol::ReadOldReaderNetSettings(typedSettings);
    if (!passes(prompter_, this, checked.refused, fieldEdits_)) {
        return;
    }
    settings_ = typedSettings;
    params_ = std::move(checked.value);
    accept();
}

void OldModelSettingsDialog::fillLocalIp() {
    // The ui:: prefix is needed: without it the name would find this member function, which takes
    // no arguments, and the call would not compile. Only the target host's boxes are handed over;
    // the reader's own address is left alone.
    ui::fillLocalIp(lookups_, c_.targetHostIpOctets);
}

}  // namespace t55::ui
