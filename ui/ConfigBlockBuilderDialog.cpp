// The configuration block builder.
#include "ui/ConfigBlockBuilderDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "ui/ConfigBlockTexts.h"
#include "ui/DialogButtons.h"

namespace t55::ui {

namespace {

// This file's captions; the catalogue files them under this name.
struct BuilderTexts {
    Q_DECLARE_TR_FUNCTIONS(BuilderTexts)
};

using core::T55x7Modulation;

// The order here is the order on screen. Lookups go by the enum value stored with each item, so it
// can change without changing any block.
constexpr T55x7Modulation kModulations[] = {
    T55x7Modulation::Direct,  T55x7Modulation::Psk1,      T55x7Modulation::Psk2,
    T55x7Modulation::Psk3,    T55x7Modulation::Fsk1,      T55x7Modulation::Fsk2,
    T55x7Modulation::Fsk1a,   T55x7Modulation::Fsk2a,     T55x7Modulation::Manchester,
    T55x7Modulation::Biphase, T55x7Modulation::Biphase57, T55x7Modulation::Reserved,
};
// There is no entry for 0, so a decoded carrier of 0 selects nothing, and config() turns that
// empty selection back into 0.
constexpr int kPskClocks[] = {2, 4, 8};

// A key without a name here is shown as it is. The length goes along because a string_view need
// not end in a null character.
QString PresetName(std::string_view key) {
    if (key == "t5577-factory") {
        return BuilderTexts::tr("T5577出厂配置");
    }
    if (key == "em4100") {
        return QStringLiteral("EM4100");
    }
    if (key == "hid-prox") {
        return QStringLiteral("HID Prox / AWID");
    }
    if (key == "indala64") {
        return QStringLiteral("Indala 64");
    }
    return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

// Why the fields make no block, by the field the model names.
QString FieldError(std::string_view field) {
    // These literals must match the field names EncodeT55x7Config() reports; a name not listed
    // falls through to the general sentence at the end.
    if (field == "data_rate") {
        return BuilderTexts::tr("此模式下没有这个数据速率");
    }
    if (field == "modulation") {
        return BuilderTexts::tr("保留调制不能写入");
    }
    if (field == "psk_clock") {
        return BuilderTexts::tr("PSK载波无效");
    }
    if (field == "master_key") {
        return BuilderTexts::tr("扩展模式的主密钥只能为6或9");
    }
    if (field == "max_block") {
        return BuilderTexts::tr("最大块只能为0到7");
    }
    return BuilderTexts::tr("这些设置不能组成配置块");
}

QCheckBox* Box(QWidget* parent, const char* name, const QString& text) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

// The item of `list` whose data is `value`, or -1.
int IndexOf(const QComboBox* list, int value) {
    return list->findData(value);
}

}  // namespace

// Builds the controls, fills them from `block` and only then connects the signals. showBlock()
// ends with a call to refresh(), which sets the enabled states, the texts and the OK button, so
// the dialog is consistent before it is first shown.
ConfigBlockBuilderDialog::ConfigBlockBuilderDialog(std::uint32_t block, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(BuilderTexts::tr("配置块向导"));
    setObjectName(QStringLiteral("ConfigBlockBuilder"));
    if (parent != nullptr) {
        setFont(parent->window()->font());
    }

    c_.presetList = new QComboBox(this);
    c_.presetList->setObjectName(QStringLiteral("presetList"));
    // Row 0 has no item data, so choosing it leaves the fields as they are. refresh() selects it
    // by index, so it must stay first.
    c_.presetList->addItem(BuilderTexts::tr("（自定义）"));
    for (const core::T55x7Preset& preset : core::T55x7Presets()) {
        // The block is the item data, which lets refresh() find a preset from the block the fields
        // make.
        c_.presetList->addItem(PresetName(preset.key), QVariant::fromValue(preset.block));
    }

    c_.masterKeyBox = new QSpinBox(this);
    c_.masterKeyBox->setObjectName(QStringLiteral("masterKeyBox"));
    c_.masterKeyBox->setRange(0, 15);
    c_.extendedBox = Box(this, "extendedBox", BuilderTexts::tr("扩展模式"));

    c_.basicRateList = new QComboBox(this);
    c_.basicRateList->setObjectName(QStringLiteral("basicRateList"));
    for (const int rate : core::T55x7BasicRates()) {
        c_.basicRateList->addItem(QStringLiteral("RF/%1").arg(rate), rate);
    }
    c_.extendedRateBox = new QSpinBox(this);
    c_.extendedRateBox->setObjectName(QStringLiteral("extendedRateBox"));
    // RF/(2n+2) with n from 0 to 63 runs from 2 to 2*63+2 = 128. The step of 2 governs the arrows
    // only; an odd number can still be typed and then goes to the encoder as it is.
    c_.extendedRateBox->setRange(2, 128);
    c_.extendedRateBox->setSingleStep(2);
    c_.extendedRateBox->setPrefix(QStringLiteral("RF/"));

    c_.modulationList = new QComboBox(this);
    c_.modulationList->setObjectName(QStringLiteral("modulationList"));
    for (const T55x7Modulation modulation : kModulations) {
        c_.modulationList->addItem(modulationText(modulation), static_cast<int>(modulation));
    }
    c_.pskClockList = new QComboBox(this);
    c_.pskClockList->setObjectName(QStringLiteral("pskClockList"));
    for (const int clock : kPskClocks) {
        c_.pskClockList->addItem(QStringLiteral("RF/%1").arg(clock), clock);
    }
    c_.maxBlockBox = new QSpinBox(this);
    c_.maxBlockBox->setObjectName(QStringLiteral("maxBlockBox"));
    c_.maxBlockBox->setRange(0, 7);

    c_.passwordBox = Box(this, "passwordBox", BuilderTexts::tr("密码（PWD）"));
    c_.sequenceTerminatorBox = Box(this, "sequenceTerminatorBox", BuilderTexts::tr("终止符（ST）"));
    c_.answerOnRequestBox = Box(this, "answerOnRequestBox", BuilderTexts::tr("应答请求（AOR）"));
    c_.oneTimeProgrammableBox =
        Box(this, "oneTimeProgrammableBox", BuilderTexts::tr("一次写入（OTP）"));
    c_.porDelayBox = Box(this, "porDelayBox", BuilderTexts::tr("上电延时"));
    c_.fastWriteBox = Box(this, "fastWriteBox", BuilderTexts::tr("快速写"));
    c_.inverseDataBox = Box(this, "inverseDataBox", BuilderTexts::tr("数据反相"));

    c_.hexLabel = new QLabel(this);
    c_.hexLabel->setObjectName(QStringLiteral("hexLabel"));
    c_.meaningLabel = new QLabel(this);
    c_.meaningLabel->setObjectName(QStringLiteral("meaningLabel"));
    c_.meaningLabel->setWordWrap(true);

    c_.okButton = new QPushButton(BuilderTexts::tr("确定"), this);
    c_.okButton->setObjectName(QStringLiteral("okButton"));
    c_.cancelButton = new QPushButton(BuilderTexts::tr("取消"), this);
    c_.cancelButton->setObjectName(QStringLiteral("cancelButton"));

    auto* form = new QFormLayout;
    form->addRow(BuilderTexts::tr("预设："), c_.presetList);
    auto* keyRow = new QHBoxLayout;
    keyRow->addWidget(c_.masterKeyBox);
    keyRow->addWidget(c_.extendedBox);
    keyRow->addStretch();
    form->addRow(BuilderTexts::tr("主密钥："), keyRow);
    auto* rateRow = new QHBoxLayout;
    rateRow->addWidget(c_.basicRateList);
    rateRow->addWidget(new QLabel(BuilderTexts::tr("扩展模式："), this));
    rateRow->addWidget(c_.extendedRateBox);
    rateRow->addStretch();
    form->addRow(BuilderTexts::tr("数据速率："), rateRow);
    form->addRow(BuilderTexts::tr("调制方式："), c_.modulationList);
    form->addRow(BuilderTexts::tr("PSK载波："), c_.pskClockList);
    form->addRow(BuilderTexts::tr("最大块："), c_.maxBlockBox);
    auto* flags = new QGridLayout;
    // Used for the grid and again for the connections below, so a flag added here is both placed
    // and watched.
    QCheckBox* const boxes[] = {
        c_.passwordBox, c_.sequenceTerminatorBox, c_.answerOnRequestBox, c_.oneTimeProgrammableBox,
        c_.porDelayBox, c_.fastWriteBox,          c_.inverseDataBox};
    int cell = 0;
    for (QCheckBox* box : boxes) {
        // Three boxes to a row: cell 4 goes to row 1, column 1, and the last one, cell 6, to row
        // 2, column 0.
        flags->addWidget(box, cell / 3, cell % 3);
        ++cell;
    }
    form->addRow(BuilderTexts::tr("选项："), flags);
    form->addRow(BuilderTexts::tr("配置值："), c_.hexLabel);
    form->addRow(BuilderTexts::tr("含义："), c_.meaningLabel);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(c_.okButton);
    buttons->addWidget(c_.cancelButton);
    auto* whole = new QVBoxLayout(this);
    whole->addLayout(form);
    whole->addLayout(buttons);
    setMinimumWidth(520);

    showBlock(block);

    const auto changed = [this] { refresh(); };
    for (QSpinBox* spin : {c_.masterKeyBox, c_.extendedRateBox, c_.maxBlockBox}) {
        connect(spin, &QSpinBox::valueChanged, this, changed);
    }
    for (QComboBox* list : {c_.basicRateList, c_.modulationList, c_.pskClockList}) {
        connect(list, &QComboBox::currentIndexChanged, this, changed);
    }
    connect(c_.extendedBox, &QCheckBox::toggled, this, changed);
    for (QCheckBox* box : boxes) {
        connect(box, &QCheckBox::toggled, this, changed);
    }
    // activated fires for a choice the user makes, not for setCurrentIndex(), so refresh() can
    // select the matching preset without starting choosePreset() again.
    connect(c_.presetList, &QComboBox::activated, this, &ConfigBlockBuilderDialog::choosePreset);
    connect(c_.okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(c_.cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    removeDefaultButtons(this);
}

// Reads the widgets afresh and checks nothing; judging the values is left to the encoder. It
// relies on refresh() having enabled or disabled extendedBox for the current master key.
core::T55x7Config ConfigBlockBuilderDialog::config() const {
    core::T55x7Config config;
    config.masterKey = c_.masterKeyBox->value();
    // A disabled box keeps its tick. When the key goes from 6 to 5 the box is still checked, but
    // the result is a basic configuration; back at 6, extended mode returns.
    config.extended = c_.extendedBox->isEnabled() && c_.extendedBox->isChecked();
    config.dataRate =
        config.extended ? c_.extendedRateBox->value() : c_.basicRateList->currentData().toInt();
    config.modulation = static_cast<T55x7Modulation>(c_.modulationList->currentData().toInt());
    config.pskClock =
        c_.pskClockList->currentIndex() < 0 ? 0 : c_.pskClockList->currentData().toInt();
    config.maxBlock = c_.maxBlockBox->value();
    config.password = c_.passwordBox->isChecked();
    config.sequenceTerminator = c_.sequenceTerminatorBox->isChecked();
    config.answerOnRequest = c_.answerOnRequestBox->isChecked();
    config.oneTimeProgrammable = c_.oneTimeProgrammableBox->isChecked();
    config.porDelay = c_.porDelayBox->isChecked();
    // What basic mode cannot carry is not part of the block, whatever its boxes still show.
    config.fastWrite = config.extended && c_.fastWriteBox->isChecked();
    config.inverseData = config.extended && c_.inverseDataBox->isChecked();
    return config;
}

std::optional<std::uint32_t> ConfigBlockBuilderDialog::block() const {
    return core::EncodeT55x7Config(config()).block;
}

QString ConfigBlockBuilderDialog::blockText() const {
    const std::optional<std::uint32_t> value = block();
    // Pads to eight digits, then raises the letters: 0x880E0 becomes 000880e0 and then 000880E0.
    // An empty string means that the fields make no block.
    return value ? QStringLiteral("%1").arg(*value, 8, 16, QLatin1Char('0')).toUpper() : QString();
}

// Spreads a decoded block over the controls, both for the start value and for a chosen preset.
void ConfigBlockBuilderDialog::showBlock(std::uint32_t block) {
    const core::T55x7Config config = core::DecodeT55x7Config(block);
    // The setters below can each emit a change signal. Without this flag refresh() would encode a
    // mixture of the old block and the new one after each of them.
    showing_ = true;
    c_.masterKeyBox->setValue(config.masterKey);
    c_.extendedBox->setChecked(config.extended);
    c_.extendedRateBox->setValue(config.dataRate);
    // A rate the basic list lacks leaves the former choice standing. Selecting -1 would empty the
    // list, and config() would then read a rate of 0 in basic mode.
    if (const int basic = IndexOf(c_.basicRateList, config.dataRate); basic >= 0) {
        c_.basicRateList->setCurrentIndex(basic);
    }
    c_.modulationList->setCurrentIndex(
        IndexOf(c_.modulationList, static_cast<int>(config.modulation)));
    c_.pskClockList->setCurrentIndex(IndexOf(c_.pskClockList, config.pskClock));
    c_.maxBlockBox->setValue(config.maxBlock);
    c_.passwordBox->setChecked(config.password);
    c_.sequenceTerminatorBox->setChecked(config.sequenceTerminator);
    c_.answerOnRequestBox->setChecked(config.answerOnRequest);
    c_.oneTimeProgrammableBox->setChecked(config.oneTimeProgrammable);
    c_.porDelayBox->setChecked(config.porDelay);
    c_.fastWriteBox->setChecked(config.fastWrite);
    c_.inverseDataBox->setChecked(config.inverseData);
    showing_ = false;
    // The calls made by signals during the filling returned at once, and in the constructor
    // nothing is connected yet, so the display is brought up to date here.
    refresh();
}

void ConfigBlockBuilderDialog::choosePreset(int index) {
    const QVariant preset = c_.presetList->itemData(index);
    if (preset.isValid()) {
        showBlock(preset.toUInt());
    }
}

// Derives the display from the fields: first what the mode allows, then the encoding, then the
// texts, the OK button and the preset. None of the controls it changes has a signal connected that
// leads back here.
void ConfigBlockBuilderDialog::refresh() {
    if (showing_) {
        return;
    }
    const int key = c_.masterKeyBox->value();
    // Must precede the call to config(), which reads whether this box is enabled.
    c_.extendedBox->setEnabled(key == 6 || key == 9);
    const bool extended = c_.extendedBox->isEnabled() && c_.extendedBox->isChecked();
    c_.basicRateList->setEnabled(!extended);
    for (QWidget* onlyExtended :
         std::initializer_list<QWidget*>{c_.extendedRateBox, c_.fastWriteBox, c_.inverseDataBox}) {
        onlyExtended->setEnabled(extended);
    }

    const core::T55x7Encoding encoding = core::EncodeT55x7Config(config());
    c_.okButton->setEnabled(encoding.ok());
    if (!encoding.ok()) {
        c_.hexLabel->setText(FieldError(encoding.field));
        c_.meaningLabel->clear();
        c_.presetList->setCurrentIndex(0);
        return;
    }
    const std::uint32_t block = *encoding.block;
    c_.hexLabel->setText(QStringLiteral("%1").arg(block, 8, 16, QLatin1Char('0')).toUpper());
    // Describes the block decoded again, not the fields, so the text tells what the value itself
    // says.
    c_.meaningLabel->setText(configMeaning(core::DecodeT55x7Config(block)));
    // A block built by hand that equals a preset gets that preset's name; -1, for no match,
    // becomes the custom row.
    const int preset = c_.presetList->findData(QVariant::fromValue(block));
    c_.presetList->setCurrentIndex(preset < 0 ? 0 : preset);
}

}  // namespace t55::ui
