// The main window's controls: texts, limits, start states, places, and a rendering to look at.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GuiDoubles.h"
#include "ui/MainWindowLayout.h"
#include "ui/ReaderTableModel.h"

namespace t55::ui {
namespace {

// Builds the main window's controls on a bare QWidget, without the window class, and compares them
// with tables of expected values. The fixture makes a new form and a new set of control pointers
// `c` before each test, so a test may show the form or add a reader row without touching the next
// one. Tests read the widgets through `c`, and TextOf turns the different widget kinds into one
// comparable string. No test here presses a button, which is why the card panel can run on idle
// services. Text widths are checked only where a known Chinese font is installed, while names,
// places and palettes are checked regardless.
std::string Utf8(const QString& text) {
    return text.toStdString();
}

// The text a control shows: caption, title, start text or current entry.
QString TextOf(const QWidget* widget) {
    // Push buttons and check boxes both derive from QAbstractButton, so this one cast serves both.
    // The kinds tried here do not derive from one another, so the order of the casts does not
    // affect the result. A widget of another kind, such as the reader table, falls through to the
    // empty string, and that is what its row in the control table expects.
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        return button->text();
    }
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        return label->text();
    }
    if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) {
        return edit->text();
    }
    if (const auto* group = qobject_cast<const QGroupBox*>(widget)) {
        return group->title();
    }
    if (const auto* memo = qobject_cast<const QPlainTextEdit*>(widget)) {
        return memo->toPlainText();
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
        return combo->currentText();
    }
    return {};
}

// Looks for an exact family name, and one match is enough. A Chinese font installed under a name
// not listed here counts as absent, and then EveryTextFitsItsControl is skipped rather than
// failed. Add the family name here to make the test run on such a machine.
bool HasCjkFont() {
    const QStringList families = QFontDatabase::families();
    // One of these names is written in Chinese, so the literals have to be read as UTF-8 and not
    // as Latin-1.
    for (const char* family :
         {"SimSun", "宋体", "WenQuanYi Micro Hei", "Noto Sans CJK SC", "Noto Serif CJK SC"}) {
        if (families.contains(QString::fromUtf8(family))) {
            return true;
        }
    }
    return false;
}

// The expected entries of both sound boxes, in order: they are compared index by index, so
// swapping two texts fails the test even though the set of texts stays the same.
const QStringList kSoundPatterns{"短滴一声", "短滴两声", "短滴三声", "长鸣一声",
                                 "长鸣两声", "长鸣三声", "一长一短", "一长两短",
                                 "一长三短", "两长一短", "两长两短", "两长三短"};

// Members are destroyed in reverse order of declaration: first the plain pointers in `c`, then the
// form with the widgets parented to it, and last the prompter, whose address the card panel's
// services hold. Keep the prompter declared before the form, or those services would outlive what
// they point to.
class MainWindowLayout : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to come before the first widget, because Qt aborts the whole process when a QWidget
        // is constructed without a QApplication. As a fatal failure in SetUp it also keeps the
        // test body from running with null pointers in `c`.
        ASSERT_NE(qApp, nullptr) << "the test program's main creates the QApplication";
        form = std::make_unique<QWidget>();
        c = buildMainWindowControls(form.get(), t55::testing::IdleCardPanel(prompter));
    }

    // Every control that sits directly on the form or directly in one of its group boxes.
    std::vector<QWidget*> Children(QWidget* parent) const {
        // Without the direct-children option the search would go down into the widgets, and the
        // group boxes' contents or the line edit inside an editable combo box would be compared
        // with the controls around them, in a different coordinate system.
        const QList<QWidget*> children = parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        return {children.begin(), children.end()};
    }

    t55::testing::RecordingPrompter prompter;
    // Owns the widgets through Qt's parent-child tree. The pointers in `c` own nothing and dangle
    // as soon as the form is deleted.
    std::unique_ptr<QWidget> form;
    MainWindowControls c;
};

// Goes through the table twice: first to compare each control with its row, then to look the names
// up in the finished form. A new control needs a row here, with its direct parent, its start text
// and, for a line edit, its length limit.
TEST_F(MainWindowLayout, EveryControlHasItsNameParentTextAndLimit) {
    constexpr int none = 32767;  // QLineEdit's own maximum: no limit set
    struct Row {
        // Empty for the dots between the address fields and the unit labels of the clock. Both
        // name checks are left out for such rows.
        const char* name;
        QWidget* control;
        QWidget* parent;
        const char* text;
        // Empty means the control is not a line edit. A line edit without a limit of its own must
        // list `none` instead, so that the two cases stay distinct.
        std::optional<int> maxLength;
    };
    QWidget* const f = form.get();
    const std::vector<Row> rows{
        {"Label1", c.titleLabel, f, "TCP/IP接口T5557卡读写器例子代码", {}},
        {"Label9", c.udpOnlyLabel, f, " -- 本读卡器仅支持UDP协议", {}},
        {"Button6", c.clearListButton, f, "清空列表", {}},
        {"Button10", c.deleteSelectedButton, f, "册除选中", {}},
        {"Label11", c.adapterLabel, f, "选择与设备连接的网卡：", {}},
        {"ComboBox4", c.adapterCombo, f, "", {}},
        {"Label12",
         c.readerListNote,
         f,
         "需要设定读卡器的联网参数时，请先将读卡器断电重启一下，程序将自动检测到新上电读卡器的设置"
         "参"
         "数并列表如下：",
         {}},
        {"ListView1", c.readerView, f, "", {}},
        {"Button7", c.searchButton, f, "搜寻连线读卡器 ↑", {}},
        {"Button12", c.gatewaySearchButton, f, "返回连线读卡器的跨网关参数 ↑", {}},
        {"Button5", c.changeSettingsButton, f, "更改参数并更新至读卡器", {}},
        {"Button9", c.crossGatewayHostsButton, f, "批量设置读卡器目标主机IP地址(跨网关机型)", {}},
        {"Button19", c.oldModelHostsButton, f, "批量设置读卡器目标主机IP地址(旧版机型)", {}},
        {"CheckBox1", c.broadcastBox, f, "广播式", {}},
        {"Label8", c.readerAddressLabel, f, "读卡器IP地址：", {}},
        {"Edit3", c.destinationOctets[0], f, "192", 3},
        {"", c.octetDots[0], f, ".", {}},
        {"Edit4", c.destinationOctets[1], f, "168", 3},
        {"", c.octetDots[1], f, ".", {}},
        {"Edit5", c.destinationOctets[2], f, "1", 3},
        {"", c.octetDots[2], f, ".", {}},
        {"Edit6", c.destinationOctets[3], f, "218", 3},
        {"Label14", c.hostPortLabel, f, "电脑端口：", {}},
        {"Edit12", c.hostPortEdit, f, "39169", 5},
        {"Button13", c.changePortButton, f, "修改", {}},
        {"Label7", c.machineLabel, f, "机号：", {}},
        {"Edit2", c.machineNumberEdit, f, "00000", 5},
        {"Label3", c.machineNote, f, "注：机号为0表示所有机号都能响应", {}},

        {"GroupBox4", c.standbyTextsGroup, f, "设定开机及待机时的文字显示", {}},
        {"Label16", c.powerOnLabel, c.standbyTextsGroup, "开机：", {}},
        {"Edit10", c.powerOnEdit, c.standbyTextsGroup, "欢迎使用以太网IC读卡器", none},
        {"Label17", c.twoLineStandbyLabel, c.standbyTextsGroup, "两行屏待机：", {}},
        {"Edit11", c.twoLineStandbyEdit, c.standbyTextsGroup, "请刷卡......", none},
        {"Label19", c.fourLineStandbyLabel, c.standbyTextsGroup, "四行屏待机：", {}},
        {"Edit9", c.fourLineStandbyEdit, c.standbyTextsGroup,
         "请刷卡...         请刷卡......      ", none},
        {"Button18", c.storeTwoLineButton, c.standbyTextsGroup, "设定至两行屏读卡器", {}},
        {"Button23", c.storeFourLineButton, c.standbyTextsGroup, "设定至四行屏读卡器", {}},

        {"ComboBox1", c.buzzerSoundCombo, f, "短滴一声", {}},
        {"Button8", c.buzzerButton, f, "发出声响", {}},
        {"Label4", c.relayTimeLabel, f, "继电器开启时间长(20ms为单位)为65535表示永久", {}},
        {"Edit7", c.relayTimeEdit, f, "300", 5},
        {"ComboBox3", c.relayCombo, f, "1号继电器", {}},
        {"Button1", c.relayOnButton, f, "开启继电器", {}},
        {"Button3", c.relayOffButton, f, "关闭继电器", {}},

        {"GroupBox1", c.displayTextGroup, f, "发送显示文字及声响至读卡器", {}},
        {"Label6", c.displayTextLabel, c.displayTextGroup, "文字：", {}},
        {"Edit8", c.displayTextEdit, c.displayTextGroup, "欢迎使用以太网读卡器请刷卡谢谢合作",
         none},
        {"CheckBox2", c.displaySoundBox, c.displayTextGroup, "声响：", {}},
        {"ComboBox2", c.displaySoundCombo, c.displayTextGroup, "短滴一声", {}},
        {"Button4", c.twoLineTextButton, c.displayTextGroup, "发至两行屏读卡器", {}},
        {"Button11", c.fourLineTextButton, c.displayTextGroup, "发至四行屏读卡器", {}},
        {"Button14",
         c.legacyFourLineTextButton,
         c.displayTextGroup,
         "用4B命令发至四行屏读卡器(和设定区号密码指令有冲突，仅用于2013前版本的四行读卡器)",
         {}},

        {"GroupBox3", c.clockGroup, f, "设备时间", {}},
        {"Label28", c.clockLabel, c.clockGroup, "时间", {}},
        {"Edit19", c.clockEdits[0], c.clockGroup, "00", none},
        {"", c.clockUnits[0], c.clockGroup, "年", {}},
        {"Edit20", c.clockEdits[1], c.clockGroup, "00", none},
        {"", c.clockUnits[1], c.clockGroup, "月", {}},
        {"Edit21", c.clockEdits[2], c.clockGroup, "00", none},
        {"", c.clockUnits[2], c.clockGroup, "日", {}},
        {"Edit23", c.clockEdits[3], c.clockGroup, "00", none},
        {"", c.clockUnits[3], c.clockGroup, "：", {}},
        {"Edit24", c.clockEdits[4], c.clockGroup, "00", none},
        {"", c.clockUnits[4], c.clockGroup, "：", {}},
        {"Edit25", c.clockEdits[5], c.clockGroup, "00", none},
        {"Button20", c.computerTimeButton, c.clockGroup, "<<取电脑时间", {}},
        {"Button21", c.readClockButton, c.clockGroup, "读取设备时间", {}},
        {"Button22", c.setClockButton, c.clockGroup, "设定时间至设备", {}},

        {"GroupBox5", c.adminPasswordGroup, f, "设备密码", {}},
        {"Label20", c.adminPasswordLabel, c.adminPasswordGroup, "6位数字密码", {}},
        {"Edit13", c.adminPasswordEdit, c.adminPasswordGroup, "",
         6},  // the window puts in the settings' text
        {"Button24", c.adminPasswordButton, c.adminPasswordGroup, "远程更改设备管理员密码", {}},

        {"GroupBox2", c.cardPanel, f, "读取任意区数据操作", {}},
        {"Button15", c.card.blockSettingButton, c.cardPanel, "设定读卡的块号及密码", {}},
        {"Label2", c.card.statusLabel, c.cardPanel, "就绪", {}},
        {"CheckBox3", c.card.withPasswordBox, c.cardPanel, "带密码操作，旧密码", {}},
        {"Edit16", c.card.passwordEdit, c.cardPanel, "",
         8},  // the window puts in the settings' text,
        {"Label13", c.card.reportLabel, c.cardPanel, "返回数据：", {}},
        {"Button17", c.card.clearButton, c.cardPanel, "清空", {}},
        {"Memo2", c.card.reportMemo, c.cardPanel, "", {}},
        {"CheckBox17", c.card.onlyCardBox, c.cardPanel, "仅操作指定卡号的卡", {}},
        {"Edit1", c.card.cardNumberEdit, c.cardPanel, "000000000000", 12},
        {"Label36",
         c.card.serialNote,
         c.cardPanel,
         "第1页是卡片出厂时固化在卡的，不可更改，且有流水号，每张卡都不一样，可作为卡号用（1块2个字"
         "节和2块4个字节）",
         {}},
        {"Label35", c.card.oldPasswordLabel, c.cardPanel, "旧密码", {}},
        {"Edit14", c.card.oldPasswordEdit, c.cardPanel, "", 8},
        {"Label22", c.card.newPasswordLabel, c.cardPanel, "新密码", {}},
        {"Edit15", c.card.newPasswordEdit, c.cardPanel, "", 8},
        {"Label27", c.card.passwordBlockNote, c.cardPanel, "密码位于第0页7块", {}},
        {"Button26", c.card.changePasswordButton, c.cardPanel, "修改卡密码", {}},
        {"Label23", c.card.page0Label, c.cardPanel, "第0页:", {}},
        {"CheckBox4", c.card.page0Blocks[0], c.cardPanel, "块0", {}},
        {"CheckBox5", c.card.page0Blocks[1], c.cardPanel, "块1", {}},
        {"CheckBox6", c.card.page0Blocks[2], c.cardPanel, "块2", {}},
        {"CheckBox7", c.card.page0Blocks[3], c.cardPanel, "块3", {}},
        {"CheckBox8", c.card.page0Blocks[4], c.cardPanel, "块4", {}},
        {"CheckBox9", c.card.page0Blocks[5], c.cardPanel, "块5", {}},
        {"CheckBox10", c.card.page0Blocks[6], c.cardPanel, "块6", {}},
        {"CheckBox11", c.card.page0Blocks[7], c.cardPanel, "块7", {}},
        {"Label24", c.card.page1Label, c.cardPanel, "第1页:", {}},
        {"CheckBox12", c.card.page1Blocks[0], c.cardPanel, "块1", {}},
        {"CheckBox13", c.card.page1Blocks[1], c.cardPanel, "块2", {}},
        {"CheckBox14", c.card.page1Blocks[2], c.cardPanel, "块3", {}},
        {"CheckBox15", c.card.page1Blocks[3], c.cardPanel, "块4", {}},
        {"Label21",
         c.card.page1Note,
         c.cardPanel,
         "注：T5557卡的第1页只有2块，T5567、T5577卡的第1页有4块。",
         {}},
        {"Label5", c.card.dataLabel, c.cardPanel, "写入数据（按以上打√的块顺序输入）:", {}},
        {"Memo1", c.card.dataMemo, c.cardPanel, "", {}},
        {"Button27", c.card.readButton, c.cardPanel, "读卡", {}},
        {"Label34",
         c.card.readWarningNote,
         c.cardPanel,
         "由于T55系列卡片设计的缺陷，可能会造成卡片把带密码读当成无密码写指令，导致带密码读不成功"
         "！",
         {}},
        {"Button28", c.card.writeButton, c.cardPanel, "写卡1", {}},
        {"Label25", c.card.configurationLabel, c.cardPanel, "配置", {}},
        {"Edit17", c.card.configurationEdit, c.cardPanel, "000880E8", 8},
        {"Label26", c.card.configurationBlockNote, c.cardPanel, "配置块为第0页0块", {}},
        {"CheckBox16", c.card.initialPasswordBox, c.cardPanel, "初始密码", {}},
        {"Edit18", c.card.initialPasswordEdit, c.cardPanel, "", 8},
        {"Button16", c.card.writeConfigurationButton, c.cardPanel, "写配置块", {}},

        {"Button2", c.exitButton, f, "退        出", {}},
    };

    for (const Row& row : rows) {
        // The text is part of the trace because a name alone would not tell the unnamed labels
        // apart. The dots still share the trace text \".\", whereas the clock's units mostly
        // differ.
        SCOPED_TRACE(std::string("control ") + row.name + " \"" + row.text + "\"");
        // Fatal, because the lines after it dereference the pointer. One missing control therefore
        // ends the test, and the remaining rows go unchecked.
        ASSERT_NE(row.control, nullptr);
        EXPECT_EQ(row.control->parentWidget(), row.parent);
        if (row.name[0] != '\0') {
            EXPECT_EQ(Utf8(row.control->objectName()), row.name);
        }
        EXPECT_EQ(Utf8(TextOf(row.control)), row.text);
        const auto* edit = qobject_cast<const QLineEdit*>(row.control);
        // Works in both directions: a line edit listed without a limit fails, and so does a limit
        // on another kind of widget. Label1 gives false on both sides and passes; Edit3 gives true
        // on both sides and goes on to compare 3 with its maximum length. Being fatal, it also
        // guards the dereference of the optional below.
        ASSERT_EQ(edit != nullptr, row.maxLength.has_value())
            << "edits, and only edits, list a limit";
        if (edit != nullptr) {
            EXPECT_EQ(edit->maxLength(), *row.maxLength);
        }
    }

    // Each named control exists once, so handlers looking a control up by name find this one.
    for (const Row& row : rows) {
        // The search goes through all levels below the form, so a name used once on the form and
        // again inside a group box gives 2 and fails. Unnamed labels are left out because several
        // of them share the empty name.
        if (row.name[0] != '\0') {
            EXPECT_EQ(form->findChildren<QWidget*>(QString::fromLatin1(row.name)).size(), 1)
                << row.name;
        }
    }
}

TEST_F(MainWindowLayout, AreasStandWhereTheWindowPlacesThem) {
    struct Place {
        const char* name;
        QWidget* control;
        QPoint at;
        std::optional<QSize> size;
    };
    const std::vector<Place> places{
        {"Label1", c.titleLabel, {525, 16}, {}},
        {"Label9", c.udpOnlyLabel, {869, 16}, {}},
        {"Button6", c.clearListButton, {16, 48}, {}},
        {"Button10", c.deleteSelectedButton, {101, 48}, {}},
        {"Label11", c.adapterLabel, {192, 64}, {}},
        {"ComboBox4", c.adapterCombo, {352, 57}, {}},
        {"Label12", c.readerListNote, {616, 56}, {}},
        {"ListView1", c.readerView, {16, 88}, QSize(1337, 129)},
        {"Button7", c.searchButton, {16, 224}, {}},
        {"Button12", c.gatewaySearchButton, {160, 224}, {}},
        {"Button5", c.changeSettingsButton, {392, 224}, {}},
        {"Button9", c.crossGatewayHostsButton, {568, 224}, {}},
        {"Button19", c.oldModelHostsButton, {568, 264}, {}},
        {"CheckBox1", c.broadcastBox, {16, 313}, {}},
        {"Label8", c.readerAddressLabel, {88, 313}, {}},
        {"Label14", c.hostPortLabel, {368, 313}, {}},
        {"Button13", c.changePortButton, {477, 313}, QSize(36, 25)},
        {"Label7", c.machineLabel, {552, 313}, {}},
        {"Label3", c.machineNote, {656, 313}, {}},
        {"GroupBox4", c.standbyTextsGroup, {16, 344}, QSize(857, 97)},
        {"ComboBox1", c.buzzerSoundCombo, {16, 450}, {}},
        {"Button8", c.buzzerButton, {112, 449}, {}},
        {"Label4", c.relayTimeLabel, {16, 486}, {}},
        {"Edit7", c.relayTimeEdit, {320, 482}, {}},
        {"ComboBox3", c.relayCombo, {376, 482}, {}},
        {"Button1", c.relayOnButton, {536, 480}, {}},
        {"Button3", c.relayOffButton, {656, 480}, {}},
        {"GroupBox1", c.displayTextGroup, {16, 504}, QSize(857, 121)},
        {"GroupBox3", c.clockGroup, {16, 632}, QSize(857, 57)},
        {"GroupBox5", c.adminPasswordGroup, {16, 696}, QSize(857, 57)},
        {"GroupBox2", c.cardPanel, {880, 224}, QSize(489, 529)},
        {"Memo2", c.card.reportMemo, {}, QSize(473, 97)},
        {"Memo1", c.card.dataMemo, {}, QSize(473, 49)},
        {"Button2", c.exitButton, {1232, 760}, QSize(137, 33)},
    };
    for (const Place& place : places) {
        SCOPED_TRACE(place.name);
        if (!place.at.isNull()) {
            EXPECT_EQ(place.control->pos(), place.at);
        }
        if (place.size) {
            EXPECT_EQ(place.control->size(), *place.size);
        }
    }
    // The addressing edits fill the line between the label and 353, the port's caption, edit
    // and button the room from 368 to 513.
    EXPECT_EQ(c.destinationOctets[3]->geometry().right() + 1, 353);
    EXPECT_EQ(c.changePortButton->geometry().right() + 1, 513);
    EXPECT_LT(c.relayTimeLabel->geometry().right(), c.relayTimeEdit->x());

    // The card panel keeps its rows in order, top to bottom.
    const std::vector<QWidget*> rows{
        c.card.blockSettingButton, c.card.withPasswordBox,  c.card.reportLabel,
        c.card.reportMemo,         c.card.cardNumberEdit,   c.card.serialNote,
        c.card.oldPasswordEdit,    c.card.page0Blocks[0],   c.card.page1Blocks[0],
        c.card.page1Note,          c.card.dataLabel,        c.card.dataMemo,
        c.card.readButton,         c.card.configurationEdit};
    for (std::size_t i = 1; i < rows.size(); ++i) {
        EXPECT_GT(rows[i]->y(), rows[i - 1]->geometry().bottom())
            << Utf8(rows[i]->objectName()) << " below " << Utf8(rows[i - 1]->objectName());
    }
}

TEST_F(MainWindowLayout, ComboBoxesStartWithTheirEntriesAndSelections) {
    for (QComboBox* sound : {c.buzzerSoundCombo, c.displaySoundCombo}) {
        SCOPED_TRACE(Utf8(sound->objectName()));
        EXPECT_TRUE(sound->isEditable());
        // Fatal, because a box with more entries than the list would make the loop read past the
        // end of kSoundPatterns.
        ASSERT_EQ(sound->count(), kSoundPatterns.size());
        for (int i = 0; i < sound->count(); ++i) {
            EXPECT_EQ(Utf8(sound->itemText(i)), Utf8(kSoundPatterns[i])) << "entry " << i;
        }
        EXPECT_EQ(sound->currentIndex(), 0);
    }

    EXPECT_TRUE(c.relayCombo->isEditable());
    const QStringList relays{"全部继电器", "1号继电器", "2号继电器", "3号继电器", "4号继电器",
                             "5号继电器",  "6号继电器", "7号继电器", "8号继电器"};
    ASSERT_EQ(c.relayCombo->count(), relays.size());
    for (int i = 0; i < relays.size(); ++i) {
        EXPECT_EQ(Utf8(c.relayCombo->itemText(i)), Utf8(relays[i])) << "entry " << i;
    }
    // The box shows the text of entry 1 while no entry is selected: the text was put into the edit
    // part of the box. Code that reads the index here gets -1, not 1, so the relay has to be taken
    // from the text until the operator picks an entry.
    EXPECT_EQ(c.relayCombo->currentIndex(), -1);
    EXPECT_EQ(Utf8(c.relayCombo->currentText()), "1号继电器");

    // Showing the window must not pick an entry behind the operator's back.
    form->show();
    // Lets the events that follow from showing the form be handled, so the checks below see the
    // state after them and not the state the builder left.
    QApplication::processEvents();
    EXPECT_EQ(c.relayCombo->currentIndex(), -1);
    EXPECT_EQ(Utf8(c.relayCombo->currentText()), "1号继电器");
    EXPECT_EQ(c.buzzerSoundCombo->currentIndex(), 0);

    EXPECT_FALSE(c.adapterCombo->isEditable());
    // The builder lists no network adapters. This is also why the control table expects an empty
    // text for this box and why the text width test passes over it.
    EXPECT_EQ(c.adapterCombo->count(), 0);
}

// Checks the empty table first, then adds one row, because selection, item flags and row height
// can only be seen on a real row. The expected widths add up to 1232, which leaves 105 of the
// view's 1337 pixels, so the columns fit side by side.
TEST_F(MainWindowLayout, ReaderTableHasTheTwelveColumnsAndItsViewSettings) {
    struct Column {
        const char* caption;
        int width;
    };
    const std::vector<Column> columns{{"机号", 42},
                                      {"读卡器IP", 120},
                                      {"读卡器子网掩码", 120},
                                      {"端口号", 55},
                                      {"参数", 40},
                                      {"网关IP", 120},
                                      {"网关MAC", 140},
                                      {"目标主机IP", 120},
                                      {"目标主机MAC", 140},
                                      {"自动搜标志", 90},
                                      {"出厂序号:每台不一样", 145},
                                      {"时间", 100}};
    QTableView* table = c.readerView;
    ASSERT_NE(c.readerRows, nullptr);
    // Ties the two pointers together: a row added through `readerRows` further down reaches the
    // view only if this is the model the view shows.
    EXPECT_EQ(table->model(), c.readerRows);
    const QAbstractItemModel* model = table->model();
    // Fatal, because the loop below uses the model's column count to index the list of expected
    // columns.
    ASSERT_EQ(model->columnCount(), static_cast<int>(columns.size()));
    for (int i = 0; i < model->columnCount(); ++i) {
        SCOPED_TRACE(columns[static_cast<std::size_t>(i)].caption);
        EXPECT_EQ(Utf8(model->headerData(i, Qt::Horizontal).toString()),
                  columns[static_cast<std::size_t>(i)].caption);
        EXPECT_EQ(table->columnWidth(i), columns[static_cast<std::size_t>(i)].width);
    }
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_TRUE(table->showGrid());
    EXPECT_EQ(table->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(table->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    // The form has not been shown in this test, so isVisible would be false for any widget.
    // isVisibleTo asks instead whether the header would appear if the table did.
    EXPECT_FALSE(table->verticalHeader()->isVisibleTo(table));
    EXPECT_EQ(table->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    EXPECT_FALSE(table->wordWrap());

    // Qt draws with the inactive colours when the window is not the active one. With both groups
    // equal, the chosen reader stays as easy to see while another window is in front.
    const QPalette palette = table->palette();
    for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText}) {
        EXPECT_EQ(palette.color(QPalette::Inactive, role), palette.color(QPalette::Active, role))
            << "role " << role;
    }

    // A row added the way the reader table adds them selects whole, cannot be edited and stays
    // one line high.
    core::ReaderRow row;
    row.fill("012-200-003-255");
    c.readerRows->addOrReplace(row);
    // The model was empty before, so addOrReplace had nothing to replace and had to add. The check
    // is fatal because the lines after it use row 0.
    ASSERT_EQ(model->rowCount(), 1);
    table->selectRow(0);
    // Selecting a row must give one index per column, 12 here. A view that selected single cells
    // would give fewer.
    EXPECT_EQ(table->selectionModel()->selectedIndexes().size(), model->columnCount());
    // The view's edit triggers were checked above; this checks that the model itself also refuses
    // edits, with column 3 as the sample.
    EXPECT_FALSE(model->flags(model->index(0, 3)).testFlag(Qt::ItemIsEditable));
    // Under twice the font height there is no room for a second line of text.
    EXPECT_LT(table->rowHeight(0), 2 * table->fontMetrics().height());
}

TEST_F(MainWindowLayout, OnlyTheSoundBoxStartsTicked) {
    const std::vector<QCheckBox*> boxes{c.broadcastBox,         c.displaySoundBox,
                                        c.card.withPasswordBox, c.card.page0Blocks[0],
                                        c.card.page0Blocks[1],  c.card.page0Blocks[2],
                                        c.card.page0Blocks[3],  c.card.page0Blocks[4],
                                        c.card.page0Blocks[5],  c.card.page0Blocks[6],
                                        c.card.page0Blocks[7],  c.card.page1Blocks[0],
                                        c.card.page1Blocks[1],  c.card.page1Blocks[2],
                                        c.card.page1Blocks[3],  c.card.initialPasswordBox,
                                        c.card.onlyCardBox};
    for (QCheckBox* box : boxes) {
        SCOPED_TRACE(Utf8(box->objectName()));
        // The right-hand side is true for the sound box alone, so one comparison covers both the
        // box that must be ticked and the sixteen that must not.
        EXPECT_EQ(box->isChecked(), box == c.displaySoundBox);
        EXPECT_TRUE(box->isVisibleTo(form.get()));
    }
}

TEST_F(MainWindowLayout, WindowTitleSizeFontsAndColours) {
    EXPECT_EQ(Utf8(form->windowTitle()), "TCP/IP接口T5557卡读写器例子代码2017.11版");
    EXPECT_EQ(form->size(), QSize(kMainWindowClientWidth, kMainWindowClientHeight));
    // The check before ties the form to the layout's constants, and this one pins the numbers.
    // Without it, a changed constant would pass unnoticed here although the places in this file
    // assume 1380 by 803.
    EXPECT_EQ(form->size(), QSize(1380, 803));
    // Qt returns -1 here for a font set in points. A size in pixels does not grow with the
    // screen's resolution, which the fixed positions rely on.
    EXPECT_EQ(form->font().pixelSize(), 14);
    // families() returns the names that were asked for, not the font Qt found, so this holds on a
    // machine without the font too.
    EXPECT_TRUE(form->font().families().contains(QStringLiteral("宋体")));
    EXPECT_EQ(c.displayTextEdit->font().pixelSize(), 14) << "controls take the window font";
    EXPECT_EQ(form->palette().color(QPalette::Window), form->palette().color(QPalette::Button));
    EXPECT_TRUE(form->autoFillBackground());

    EXPECT_EQ(c.titleLabel->font().pixelSize(), 21);
    EXPECT_EQ(c.udpOnlyLabel->font().pixelSize(), 16);
    for (QLabel* red : {c.udpOnlyLabel, c.card.passwordBlockNote, c.card.configurationBlockNote}) {
        EXPECT_EQ(Utf8(red->palette().color(QPalette::WindowText).name()), "#ff0000")
            << Utf8(red->objectName());
    }
    for (QLabel* note : {c.card.serialNote, c.card.readWarningNote, c.card.page1Note}) {
        SCOPED_TRACE(Utf8(note->objectName()));
        // A yellow palette entry alone paints nothing on a label: the background is filled only
        // with this flag set. RendersTheWholeWindow confirms the result on a real pixel for one of
        // these notes.
        EXPECT_TRUE(note->autoFillBackground());
        EXPECT_EQ(Utf8(note->palette().color(QPalette::Window).name()), "#ffff00");
    }
    for (QLabel* small : {c.card.serialNote, c.card.readWarningNote}) {
        EXPECT_LT(small->font().pixelSize(), 14);
        EXPECT_TRUE(small->wordWrap());
    }
    EXPECT_EQ(c.card.dataMemo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

// Applies the same check to the form and to its five group boxes, since a child's geometry can
// only be compared with that of its siblings and with its parent's own rectangle.
TEST_F(MainWindowLayout, NoControlSticksOutOrCoversAnother) {
    const auto check = [this](QWidget* parent) {
        SCOPED_TRACE(parent == form.get() ? std::string("on the window")
                                          : "inside " + Utf8(parent->objectName()));
        const std::vector<QWidget*> children = Children(parent);
        // With no children the loops below would pass without having checked anything.
        EXPECT_FALSE(children.empty());
        for (QWidget* child : children) {
            EXPECT_TRUE(parent->rect().contains(child->geometry()))
                << Utf8(child->objectName()) << " \"" << Utf8(TextOf(child)) << "\"";
            // A group box draws its caption inside its own rectangle, so lying within the
            // rectangle is not enough for its children. The form has no such line and is left out.
            if (qobject_cast<QGroupBox*>(parent) != nullptr) {
                // Below the caption line.
                EXPECT_GE(child->y(), parent->fontMetrics().height()) << Utf8(child->objectName());
            }
        }
        // Starting `j` after `i` compares each pair once and no control with itself.
        for (std::size_t i = 0; i < children.size(); ++i) {
            for (std::size_t j = i + 1; j < children.size(); ++j) {
                // Rectangles that only touch do not intersect. The whole rectangle of a control
                // counts, not just what it paints, so a label made wider than its text can fail
                // here although nothing looks covered.
                EXPECT_FALSE(children[i]->geometry().intersects(children[j]->geometry()))
                    << "\"" << Utf8(TextOf(children[i])) << "\" " << Utf8(children[i]->objectName())
                    << " and \"" << Utf8(TextOf(children[j])) << "\" "
                    << Utf8(children[j]->objectName());
            }
        }
    };
    check(form.get());
    for (QGroupBox* group :
         std::initializer_list<QGroupBox*>{c.displayTextGroup, c.cardPanel, c.clockGroup,
                                           c.standbyTextsGroup, c.adminPasswordGroup}) {
        check(group);
    }
    // QRect's bottom right is the last pixel inside, here (1232 + 137 - 1, 760 + 33 - 1) = (1368,
    // 792), so one is added to get the outer edge. That leaves 11 pixels to the right of the
    // button and 10 below it.
    EXPECT_EQ(c.exitButton->geometry().bottomRight() + QPoint(1, 1), QPoint(1369, 793));
}

// Gathers the children of the form and of the group boxes, then applies the rule for each kind of
// widget. The legacy button has to be tested before the general push button rule, because its
// caption is meant to wrap and would be measured there as one long line. Memos and the reader
// table match no branch and are not measured.
TEST_F(MainWindowLayout, EveryTextFitsItsControl) {
    if (!HasCjkFont()) {
        GTEST_SKIP() << "no CJK font installed (fonts-wqy-microhei): text widths are meaningless";
    }
    constexpr int editFrame = 8;  // frame and inner margins of a line edit, both sides
    std::vector<QWidget*> controls;
    // The list type is spelled out because the form is a QWidget pointer and the groups are not,
    // so the compiler could not deduce a common type from the braces.
    for (QWidget* parent :
         std::initializer_list<QWidget*>{form.get(), c.displayTextGroup, c.cardPanel, c.clockGroup,
                                         c.standbyTextsGroup, c.adminPasswordGroup}) {
        for (QWidget* child : Children(parent)) {
            controls.push_back(child);
        }
    }
    for (QWidget* control : controls) {
        const QString text = TextOf(control);
        SCOPED_TRACE(Utf8(control->objectName()) + " \"" + Utf8(text) + "\"");
        const QFontMetrics metrics = control->fontMetrics();
        const int width = metrics.horizontalAdvance(text);
        if (auto* label = qobject_cast<QLabel*>(control)) {
            if (label->wordWrap()) {
                // For a wrapping label the width is given and the height is what can run out, so
                // the height needed at the present width is compared with the actual one.
                EXPECT_LE(label->heightForWidth(label->width()), label->height());
            } else {
                EXPECT_LE(width, label->width());
            }
        } else if (control == c.legacyFourLineTextButton) {
            // Two lines, both inside the button.
            const QRect lines = metrics.boundingRect(control->rect().adjusted(8, 0, -8, 0),
                                                     Qt::TextWordWrap | Qt::AlignCenter, text);
            // Taller than one line shows that the caption really wraps within the button's width
            // less 8 pixels at each side. The upper bound then keeps 8 pixels of the button's
            // height free. The measured rectangle may grow beyond the one passed in, so a third
            // line would show up here.
            EXPECT_GT(lines.height(), metrics.height());
            EXPECT_LE(lines.height(), control->height() - 8);
        } else if (qobject_cast<QPushButton*>(control) != nullptr) {
            // The line edit's allowance is used for buttons as well: a caption 100 pixels wide
            // needs a button of at least 108.
            EXPECT_LE(width + editFrame, control->width());
        } else if (qobject_cast<QCheckBox*>(control) != nullptr) {
            // The size hint includes the tick box and the gap after it, which the bare text width
            // leaves out.
            EXPECT_LE(control->sizeHint().width(), control->width());
        } else if (qobject_cast<QLineEdit*>(control) != nullptr) {
            EXPECT_LE(width + editFrame, control->width());
        } else if (auto* combo = qobject_cast<QComboBox*>(control); combo && combo->count() > 0) {
            // By default the size hint allows for the longest entry and the arrow, so this covers
            // more than the text now shown. A box without entries is left out by the condition
            // above.
            EXPECT_LE(combo->sizeHint().width(), combo->width());
        } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
            EXPECT_LE(width + 16, group->width());
        }
    }
}

TEST_F(MainWindowLayout, RendersTheWholeWindow) {
    // The picture is left next to the test program for a person to look at.
    form->show();
    QApplication::processEvents();
    const QImage image = form->grab().toImage();
    // The grabbed picture is measured in device pixels: at a ratio of 2 it is 2760 by 1606.
    EXPECT_EQ(image.size(), QSize(1380, 803) * image.devicePixelRatio());
    const QString path = QApplication::applicationDirPath() + "/t55console-window.png";
    // Saving fails, and the test with it, when the program's directory cannot be written to. A
    // picture from an earlier run is replaced.
    EXPECT_TRUE(image.save(path)) << Utf8(path);

    // The yellow note is painted yellow, the window around it is not.
    const QPoint inNote =
        c.card.page1Note->mapTo(form.get(), QPoint(c.card.page1Note->width() - 2, 2));
    // The note lies inside the card panel, so its point is mapped to the form first. It is taken
    // close to the top right corner to stay clear of the text.
    EXPECT_EQ(Utf8(image.pixelColor(inNote).name()), "#ffff00");
    // The places listed above start at 16 in both directions, so (4, 4) shows the bare window.
    EXPECT_NE(Utf8(image.pixelColor(QPoint(4, 4)).name()), "#ffff00");
}

}  // namespace
}  // namespace t55::ui
