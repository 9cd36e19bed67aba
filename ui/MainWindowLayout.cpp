// The controls of the main window (MainWindow): creation, positions, captions and start values.
#include "ui/MainWindowLayout.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStyleOptionViewItem>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTextOption>
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "core/ReaderTable.h"
#include "protocol/Peripherals.h"
#include "protocol/Requests.h"
#include "ui/Controls.h"
#include "ui/Language.h"
#include "ui/ReaderTableModel.h"

namespace t55::ui {

namespace {

// This file's captions; the catalogue files them under this name.
struct MainTexts {
    Q_DECLARE_TR_FUNCTIONS(MainTexts)
};

// A push button whose caption wraps onto as many lines as its width needs. The caption stays
// the button's text(), so readers of the text see it whole and unchanged.
class WrappingButton final : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        const QString caption = option.text;
        option.text.clear();
        painter.drawControl(QStyle::CE_PushButton, option);

        QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
        const int margin = style()->pixelMetric(QStyle::PM_ButtonMargin, &option, this) / 2;
        area.adjust(margin, 0, -margin, 0);
        if (isDown()) {
            area.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                           style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
        }
        painter.drawItemText(area, Qt::AlignCenter | Qt::TextWordWrap, palette(), isEnabled(),
                             caption, QPalette::ButtonText);
    }
};

QString Text(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

template <std::size_t N>
QStringList Entries(const std::array<std::string_view, N>& entries) {
    QStringList list;
    for (const std::string_view entry : entries) {
        list << listEntry(entry);
    }
    return list;
}

QStringList SoundPatterns() {
    return Entries(protocol::kSoundEntries);
}

QStringList RelayChoices() {
    return Entries(protocol::kRelayEntries);
}

QPlainTextEdit* makeMemo(QWidget* parent, const char* name, int x, int y, int width, int height) {
    auto* memo = new QPlainTextEdit(parent);
    memo->setObjectName(QString::fromLatin1(name));
    // Hexadecimal data has no spaces: break long runs anywhere rather than scroll sideways.
    memo->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    memo->setGeometry(x, y, width, height);
    return memo;
}

void SetPixelSize(QWidget* widget, int pixels) {
    QFont font = widget->font();
    font.setPixelSize(pixels);
    widget->setFont(font);
}

void SetTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

void SetBackground(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// Small yellow notes that wrap inside their box.
void MakeNote(QLabel* label) {
    SetPixelSize(label, 12);
    SetBackground(label, Qt::yellow);
    label->setWordWrap(true);
}

// A control whose right neighbour sits at a fixed position: when the font in use runs slightly
// wider than the one the layout was drawn for, close up the letters of `text` to fit `room`
// instead of running under the neighbour.
void CloseUpToFit(QWidget* control, const QString& text, int room) {
    const QFontMetricsF metrics(control->font());
    const qreal excess = metrics.horizontalAdvance(text) - room;
    const auto letters = static_cast<qreal>(text.size());
    if (excess <= 0 || letters == 0) {
        return;
    }
    QFont font = control->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing,
                          -std::min(1.0, std::ceil(excess * 100 / letters) / 100));
    control->setFont(font);
}

void KeepOnOneLine(QLabel* label) {
    CloseUpToFit(label, label->text(), label->width());
}

// The same for an edit's start text, inside the edit's frame and margins.
void KeepInside(QLineEdit* edit) {
    constexpr int frame = 8;  // frame and inner margins, both sides
    CloseUpToFit(edit, edit->text(), edit->width() - frame);
}

// The reader list's cells make the same trade as KeepOnOneLine: the columns have fixed widths that
// the layout's font just fills (five digits in the machine-number column), and an elided "00…"
// would hide the very number the operator looks for.
class CloseUpDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QWidget* widget = option->widget;
        const QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, option, widget) + 1;
        const qreal room = option->rect.width() - 2 * margin;
        const qreal excess = QFontMetricsF(option->font).horizontalAdvance(option->text) - room;
        const auto letters = static_cast<qreal>(option->text.size());
        if (option->rect.width() <= 0 || excess <= 0 || letters == 0) {
            return;
        }
        option->font.setLetterSpacing(QFont::AbsoluteSpacing,
                                      -std::min(1.0, std::ceil(excess * 100 / letters) / 100));
        option->fontMetrics = QFontMetrics(option->font);
    }
};

// The captions come from the model; the widths are the view's.
void SetUpReaderTable(QTableView* table) {
    for (std::size_t index = 0; index < core::kReaderColumnHeads.size(); ++index) {
        table->setColumnWidth(static_cast<int>(index), core::kReaderColumnHeads[index].width);
    }

    table->setItemDelegate(new CloseUpDelegate(table));
    table->setShowGrid(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setWordWrap(false);
    table->verticalHeader()->hide();
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 4);
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    table->horizontalHeader()->setHighlightSections(false);

    // The operator picks a row, then presses a button: the row must stay marked meanwhile.
    QPalette palette = table->palette();
    for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText}) {
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    }
    table->setPalette(palette);
}

void BuildTitleAndReaders(QWidget* form, MainWindowControls& c) {
    c.titleLabel = makeLabel(form, "Label1", MainTexts::tr("TCP/IP接口T5557卡读写器例子代码"), 525,
                             16, 340, 26);
    SetPixelSize(c.titleLabel, 21);
    c.udpOnlyLabel =
        makeLabel(form, "Label9", MainTexts::tr(" -- 本读卡器仅支持UDP协议"), 869, 16, 240, 26);
    SetPixelSize(c.udpOnlyLabel, 16);
    SetTextColour(c.udpOnlyLabel, Qt::red);

    c.clearListButton = makeButton(form, "Button6", MainTexts::tr("清空列表"), 16, 48, 81, 33);
    c.deleteSelectedButton =
        makeButton(form, "Button10", MainTexts::tr("册除选中"), 101, 48, 81, 33);
    c.adapterLabel =
        makeLabel(form, "Label11", MainTexts::tr("选择与设备连接的网卡："), 192, 64, 158, 17);
    c.adapterCombo = makeComboBox(form, "ComboBox4", false, 352, 57, 257, 24);
    c.readerListNote =
        makeLabel(form, "Label12",
                  MainTexts::tr("需要设定读卡器的联网参数时，请先将读卡器断电重启一下，"
                                "程序将自动检测到新上电读卡器的设置参数并列表如下："),
                  616, 56, 737, 25);

    c.readerView = new QTableView(form);
    c.readerView->setObjectName(QStringLiteral("ListView1"));
    c.readerView->setGeometry(16, 88, 1337, 129);
    c.readerRows = new ReaderTableModel(c.readerView);
    c.readerRows->attach(*c.readerView);
    SetUpReaderTable(c.readerView);

    c.searchButton =
        makeButton(form, "Button7", MainTexts::tr("搜寻连线读卡器 ↑"), 16, 224, 137, 33);
    c.gatewaySearchButton = makeButton(
        form, "Button12", MainTexts::tr("返回连线读卡器的跨网关参数 ↑"), 160, 224, 225, 33);
    c.changeSettingsButton =
        makeButton(form, "Button5", MainTexts::tr("更改参数并更新至读卡器"), 392, 224, 169, 33);
    c.crossGatewayHostsButton =
        makeButton(form, "Button9", MainTexts::tr("批量设置读卡器目标主机IP地址(跨网关机型)"), 568,
                   224, 297, 33);
    c.oldModelHostsButton =
        makeButton(form, "Button19", MainTexts::tr("批量设置读卡器目标主机IP地址(旧版机型)"), 568,
                   264, 297, 33);
}

void BuildAddressingLine(QWidget* form, MainWindowControls& c) {
    constexpr int top = 313;
    constexpr int height = 25;
    c.broadcastBox = makeCheckBox(form, "CheckBox1", MainTexts::tr("广播式"), 16, top, 70, height);
    c.readerAddressLabel =
        makeLabel(form, "Label8", MainTexts::tr("读卡器IP地址："), 88, top, 100, height);
    c.destinationOctets[0] =
        makeEdit(form, "Edit3", QStringLiteral("192"), 3, 188, top, 36, height);
    c.octetDots[0] = makeSeparator(form, QStringLiteral("."), 224, top, 7, height);
    c.destinationOctets[1] =
        makeEdit(form, "Edit4", QStringLiteral("168"), 3, 231, top, 36, height);
    c.octetDots[1] = makeSeparator(form, QStringLiteral("."), 267, top, 7, height);
    c.destinationOctets[2] = makeEdit(form, "Edit5", QStringLiteral("1"), 3, 274, top, 36, height);
    c.octetDots[2] = makeSeparator(form, QStringLiteral("."), 310, top, 7, height);
    c.destinationOctets[3] =
        makeEdit(form, "Edit6", QStringLiteral("218"), 3, 317, top, 36, height);

    // The port's caption, edit and button share 368 to 513.
    c.hostPortLabel = makeLabel(form, "Label14", MainTexts::tr("电脑端口："), 368, top, 66, height);
    KeepOnOneLine(c.hostPortLabel);
    c.hostPortEdit = makeEdit(form, "Edit12", QStringLiteral("39169"), 5, 434, top, 43, height);
    KeepInside(c.hostPortEdit);
    c.changePortButton = makeButton(form, "Button13", MainTexts::tr("修改"), 477, top, 36, height);

    c.machineLabel = makeLabel(form, "Label7", MainTexts::tr("机号："), 552, top, 44, height);
    c.machineNumberEdit = makeEdit(form, "Edit2", QStringLiteral("00000"), 5, 596, top, 53, height);
    c.machineNote = makeLabel(form, "Label3", MainTexts::tr("注：机号为0表示所有机号都能响应"), 656,
                              top, 222, height);
}

void BuildDisplayTexts(QWidget* form, MainWindowControls& c) {
    c.standbyTextsGroup = makeGroupBox(
        form, "GroupBox4", MainTexts::tr("设定开机及待机时的文字显示"), 16, 344, 857, 97);
    QGroupBox* g = c.standbyTextsGroup;
    c.powerOnLabel = makeLabel(g, "Label16", MainTexts::tr("开机："), 6, 22, 86, 24);
    c.powerOnLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    c.powerOnEdit =
        makeEdit(g, "Edit10", Text(protocol::startText::kPowerOnText), kNoLimit, 92, 22, 300, 24);
    c.twoLineStandbyLabel = makeLabel(g, "Label17", MainTexts::tr("两行屏待机："), 402, 22, 88, 24);
    c.twoLineStandbyLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    c.twoLineStandbyEdit =
        makeEdit(g, "Edit11", Text(protocol::startText::kStandbyText2), kNoLimit, 490, 22, 200, 24);
    c.storeTwoLineButton =
        makeButton(g, "Button18", MainTexts::tr("设定至两行屏读卡器"), 702, 19, 147, 30);

    c.fourLineStandbyLabel = makeLabel(g, "Label19", MainTexts::tr("四行屏待机："), 6, 58, 86, 24);
    c.fourLineStandbyLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    c.fourLineStandbyEdit =
        makeEdit(g, "Edit9", Text(protocol::startText::kStandbyText4), kNoLimit, 92, 58, 598, 24);
    c.storeFourLineButton =
        makeButton(g, "Button23", MainTexts::tr("设定至四行屏读卡器"), 702, 55, 147, 30);
}

// The relay-time caption stands a little lower than the edits beside it, in line with their text,
// and ends above the display-text group.
void BuildBuzzerAndRelays(QWidget* form, MainWindowControls& c) {
    c.buzzerSoundCombo = makeComboBox(form, "ComboBox1", true, 16, 450, 92, 24);
    c.buzzerSoundCombo->addItems(SoundPatterns());
    c.buzzerSoundCombo->setCurrentIndex(0);
    c.buzzerButton = makeButton(form, "Button8", MainTexts::tr("发出声响"), 112, 449, 88, 27);

    c.relayTimeLabel =
        makeLabel(form, "Label4", MainTexts::tr("继电器开启时间长(20ms为单位)为65535表示永久"), 16,
                  486, 302, 18);
    KeepOnOneLine(c.relayTimeLabel);
    c.relayTimeEdit = makeEdit(form, "Edit7", QStringLiteral("300"), 5, 320, 482, 50, 22);
    c.relayCombo = makeComboBox(form, "ComboBox3", true, 376, 482, 152, 22);
    c.relayCombo->addItems(RelayChoices());
    // The list starts with nothing chosen while the field already offers relay 1.
    c.relayCombo->setCurrentIndex(-1);
    c.relayCombo->setEditText(listEntry(protocol::kRelayEntries[1]));
    c.relayOnButton = makeButton(form, "Button1", MainTexts::tr("开启继电器"), 536, 480, 113, 24);
    c.relayOffButton = makeButton(form, "Button3", MainTexts::tr("关闭继电器"), 656, 480, 113, 24);
}

void BuildSendText(QWidget* form, MainWindowControls& c) {
    c.displayTextGroup = makeGroupBox(
        form, "GroupBox1", MainTexts::tr("发送显示文字及声响至读卡器"), 16, 504, 857, 121);
    QGroupBox* g = c.displayTextGroup;
    c.displayTextLabel = makeLabel(g, "Label6", MainTexts::tr("文字："), 8, 22, 46, 24);
    c.displayTextEdit =
        makeEdit(g, "Edit8", Text(protocol::startText::kDisplayText), kNoLimit, 54, 22, 262, 24);
    c.displaySoundBox = makeCheckBox(g, "CheckBox2", MainTexts::tr("声响："), 328, 22, 72, 24);
    c.displaySoundBox->setChecked(true);
    c.displaySoundCombo = makeComboBox(g, "ComboBox2", true, 400, 22, 100, 24);
    c.displaySoundCombo->addItems(SoundPatterns());
    c.displaySoundCombo->setCurrentIndex(0);
    c.twoLineTextButton =
        makeButton(g, "Button4", MainTexts::tr("发至两行屏读卡器"), 514, 19, 164, 30);
    c.fourLineTextButton =
        makeButton(g, "Button11", MainTexts::tr("发至四行屏读卡器"), 685, 19, 164, 30);

    // Under the two buttons it belongs with: the legacy command for four-line readers.
    c.legacyFourLineTextButton = new WrappingButton(
        MainTexts::tr("用4B命令发至四行屏读卡器(和设定区号密码指令有冲突，仅用于2013前版本的四行读"
                      "卡器)"),
        g);
    c.legacyFourLineTextButton->setObjectName(QStringLiteral("Button14"));
    c.legacyFourLineTextButton->setGeometry(514, 56, 335, 56);
}

void BuildClockAndPassword(QWidget* form, MainWindowControls& c) {
    c.clockGroup = makeGroupBox(form, "GroupBox3", MainTexts::tr("设备时间"), 16, 632, 857, 57);
    QGroupBox* g = c.clockGroup;
    constexpr int top = 22;
    constexpr int height = 24;
    c.clockLabel = makeLabel(g, "Label28", MainTexts::tr("时间"), 8, top, 32, height);
    c.clockEdits[0] = makeEdit(g, "Edit19", QStringLiteral("00"), kNoLimit, 40, top, 36, height);
    c.clockUnits[0] = makeSeparator(g, MainTexts::tr("年"), 76, top, 18, height);
    c.clockEdits[1] = makeEdit(g, "Edit20", QStringLiteral("00"), kNoLimit, 94, top, 36, height);
    c.clockUnits[1] = makeSeparator(g, MainTexts::tr("月"), 130, top, 18, height);
    c.clockEdits[2] = makeEdit(g, "Edit21", QStringLiteral("00"), kNoLimit, 148, top, 36, height);
    c.clockUnits[2] = makeSeparator(g, MainTexts::tr("日"), 184, top, 18, height);
    c.clockEdits[3] = makeEdit(g, "Edit23", QStringLiteral("00"), kNoLimit, 202, top, 36, height);
    c.clockUnits[3] = makeSeparator(g, MainTexts::tr("："), 238, top, 18, height);
    c.clockEdits[4] = makeEdit(g, "Edit24", QStringLiteral("00"), kNoLimit, 256, top, 36, height);
    c.clockUnits[4] = makeSeparator(g, MainTexts::tr("："), 292, top, 18, height);
    c.clockEdits[5] = makeEdit(g, "Edit25", QStringLiteral("00"), kNoLimit, 310, top, 36, height);
    c.computerTimeButton =
        makeButton(g, "Button20", MainTexts::tr("<<取电脑时间"), 358, 19, 140, 30);
    c.readClockButton = makeButton(g, "Button21", MainTexts::tr("读取设备时间"), 514, 19, 164, 30);
    c.setClockButton = makeButton(g, "Button22", MainTexts::tr("设定时间至设备"), 685, 19, 164, 30);

    c.adminPasswordGroup =
        makeGroupBox(form, "GroupBox5", MainTexts::tr("设备密码"), 16, 696, 857, 57);
    g = c.adminPasswordGroup;
    c.adminPasswordLabel =
        makeLabel(g, "Label20", MainTexts::tr("6位数字密码"), 8, top, 80, height);
    // The start text is the site's own, from the settings file (MainWindow puts it in); like every
    // password it is shown masked.
    c.adminPasswordEdit = makeEdit(g, "Edit13", QString(), 6, 90, top, 70, height);
    c.adminPasswordEdit->setEchoMode(QLineEdit::Password);
    c.adminPasswordButton =
        makeButton(g, "Button24", MainTexts::tr("远程更改设备管理员密码"), 172, 19, 200, 30);
}

}  // namespace

CardPanelControls buildCardPanelControls(QGroupBox* g) {
    CardPanelControls c;
    // The password fields start with the site's card password, which the panel puts in from the
    // settings file; like every password they are shown masked.
    const QString password;

    // Block setting and its status.
    c.blockSettingButton =
        makeButton(g, "Button15", MainTexts::tr("设定读卡的块号及密码"), 8, 18, 180, 30);
    c.statusLabel = makeLabel(g, "Label2", MainTexts::tr("就绪"), 196, 18, 285, 30);

    // Password for reading and writing.
    c.withPasswordBox =
        makeCheckBox(g, "CheckBox3", MainTexts::tr("带密码操作，旧密码"), 8, 52, 156, 24);
    c.passwordEdit = makeEdit(g, "Edit16", password, 8, 166, 52, 80, 24);
    c.passwordEdit->setEchoMode(QLineEdit::Password);

    // Reports.
    c.reportLabel = makeLabel(g, "Label13", MainTexts::tr("返回数据："), 8, 80, 80, 24);
    c.clearButton = makeButton(g, "Button17", MainTexts::tr("清空"), 401, 79, 80, 26);
    c.reportMemo = makeMemo(g, "Memo2", 8, 107, 473, 97);

    // Card number filter; the note under it tells where a usable number lives.
    c.onlyCardBox =
        makeCheckBox(g, "CheckBox17", MainTexts::tr("仅操作指定卡号的卡"), 8, 208, 156, 24);
    c.cardNumberEdit =
        makeEdit(g, "Edit1", Text(protocol::startText::kCardNumber), 12, 166, 208, 110, 24);
    c.cloneEm4100Button =
        makeButton(g, "CloneEm4100Button", MainTexts::tr("克隆EM4100卡号"), 341, 207, 140, 26);
    c.serialNote =
        makeLabel(g, "Label36",
                  MainTexts::tr("第1页是卡片出厂时固化在卡的，不可更改，且有流水号，每张卡"
                                "都不一样，可作为卡号用（1块2个字节和2块4个字节）"),
                  8, 234, 473, 32);
    MakeNote(c.serialNote);

    // Card password change.
    constexpr int passwordTop = 270;
    c.oldPasswordLabel = makeLabel(g, "Label35", MainTexts::tr("旧密码"), 8, passwordTop, 44, 26);
    c.oldPasswordEdit = makeEdit(g, "Edit14", password, 8, 52, passwordTop, 74, 26);
    c.oldPasswordEdit->setEchoMode(QLineEdit::Password);
    c.newPasswordLabel = makeLabel(g, "Label22", MainTexts::tr("新密码"), 132, passwordTop, 44, 26);
    c.newPasswordEdit = makeEdit(g, "Edit15", password, 8, 176, passwordTop, 74, 26);
    c.newPasswordEdit->setEchoMode(QLineEdit::Password);
    c.passwordBlockNote =
        makeLabel(g, "Label27", MainTexts::tr("密码位于第0页7块"), 254, passwordTop, 117, 26);
    SetTextColour(c.passwordBlockNote, Qt::red);
    c.changePasswordButton =
        makeButton(g, "Button26", MainTexts::tr("修改卡密码"), 373, passwordTop, 108, 26);

    // Block selection, one column per block so that pages 0 and 1 line up.
    constexpr int blockLeft = 54;
    constexpr int blockStep = 53;
    constexpr int blockWidth = 50;
    c.page0Label = makeLabel(g, "Label23", MainTexts::tr("第0页:"), 8, 300, 46, 22);
    for (int block = 0; block < 8; ++block) {
        const QByteArray name = "CheckBox" + QByteArray::number(block + 4);
        c.page0Blocks[static_cast<std::size_t>(block)] =
            makeCheckBox(g, name.constData(), MainTexts::tr("块%1").arg(block),
                         blockLeft + block * blockStep, 300, blockWidth, 22);
    }
    c.page1Label = makeLabel(g, "Label24", MainTexts::tr("第1页:"), 8, 324, 46, 22);
    for (int block = 1; block <= 4; ++block) {
        const QByteArray name = "CheckBox" + QByteArray::number(block + 11);
        c.page1Blocks[static_cast<std::size_t>(block - 1)] =
            makeCheckBox(g, name.constData(), MainTexts::tr("块%1").arg(block),
                         blockLeft + block * blockStep, 324, blockWidth, 22);
    }
    c.page1Note = makeLabel(
        g, "Label21", MainTexts::tr("注：T5557卡的第1页只有2块，T5567、T5577卡的第1页有4块。"), 8,
        350, 473, 20);
    SetBackground(c.page1Note, Qt::yellow);

    // Data to write (and read data shown back).
    c.dataLabel = makeLabel(g, "Label5", MainTexts::tr("写入数据（按以上打√的块顺序输入）:"), 8,
                            374, 473, 20);
    c.dataMemo = makeMemo(g, "Memo1", 8, 396, 473, 49);
    c.dataMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    // Read and write, with the warning about reading with a password between them.
    c.readButton = makeButton(g, "Button27", MainTexts::tr("读卡"), 8, 450, 70, 34);
    c.readWarningNote =
        makeLabel(g, "Label34",
                  MainTexts::tr("由于T55系列卡片设计的缺陷，可能会造成卡片把带密码读当成"
                                "无密码写指令，导致带密码读不成功！"),
                  84, 450, 321, 34);
    MakeNote(c.readWarningNote);
    c.writeButton = makeButton(g, "Button28", MainTexts::tr("写卡1"), 411, 450, 70, 34);

    // Configuration block.
    constexpr int configTop = 490;
    c.configurationLabel = makeLabel(g, "Label25", MainTexts::tr("配置"), 8, configTop, 30, 26);
    c.configurationEdit =
        makeEdit(g, "Edit17", Text(protocol::startText::kConfiguration), 8, 38, configTop, 74, 26);
    c.configurationBlockNote =
        makeLabel(g, "Label26", MainTexts::tr("配置块为第0页0块"), 116, configTop, 117, 26);
    SetTextColour(c.configurationBlockNote, Qt::red);
    c.initialPasswordBox =
        makeCheckBox(g, "CheckBox16", MainTexts::tr("初始密码"), 235, configTop, 86, 26);
    c.initialPasswordEdit = makeEdit(g, "Edit18", password, 8, 321, configTop, 74, 26);
    c.initialPasswordEdit->setEchoMode(QLineEdit::Password);
    c.writeConfigurationButton =
        makeButton(g, "Button16", MainTexts::tr("写配置块"), 399, configTop, 82, 26);

    // The panel's box is full and its size is the window's own, so the builder and the meaning of
    // the typed value stand just under it, left of the exit button.
    QWidget* const window = g->parentWidget() != nullptr ? g->parentWidget() : g;
    const int underTop = kCardPanelPlace.bottom() + 4;
    c.configurationBuilderButton =
        makeButton(window, "ConfigBuilderButton", MainTexts::tr("配置向导"),
                   kCardPanelPlace.x() + 8, underTop, 84, 26);
    c.configurationMeaning = makeLabel(window, "ConfigMeaningLabel", QString(),
                                       kCardPanelPlace.x() + 98, underTop + 4, 248, 36);
    SetPixelSize(c.configurationMeaning, 12);
    c.configurationMeaning->setWordWrap(true);
    c.configurationMeaning->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return c;
}

MainWindowControls buildMainWindowControls(QWidget* form, CardPanelServices cardPanel) {
    form->setWindowTitle(MainTexts::tr("TCP/IP接口T5557卡读写器例子代码2017.11版"));
    form->resize(kMainWindowClientWidth, kMainWindowClientHeight);

    // The window font is 宋体; where it is missing, any CJK font keeps the layout readable.
    QFont font = form->font();
    font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("宋体"),
                      QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("Noto Serif CJK SC")});
    font.setPixelSize(14);
    form->setFont(font);
    QPalette palette = form->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    form->setPalette(palette);
    form->setAutoFillBackground(true);

    // Creation order is the tab order: left to right, top to bottom, then the card panel.
    MainWindowControls c;
    BuildTitleAndReaders(form, c);
    BuildAddressingLine(form, c);
    BuildDisplayTexts(form, c);
    BuildBuzzerAndRelays(form, c);
    BuildSendText(form, c);
    BuildClockAndPassword(form, c);
    c.cardPanel = new CardPanel(std::move(cardPanel), form);
    c.cardPanel->setGeometry(kCardPanelPlace);
    c.card = c.cardPanel->controls();
    c.exitButton = makeButton(form, "Button2", MainTexts::tr("退        出"), 1232, 760, 137, 33);
    return c;
}

}  // namespace t55::ui
