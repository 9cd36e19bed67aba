// The window in English: every text translated and fitting its control, the messages composed
// below the window translated where they are shown, and the Chinese window untouched when no
// catalogue is installed.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QTableView>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/CardChecks.h"
#include "core/NetDialogChecks.h"
#include "core/Validation.h"
#include "net/LocalLookups.h"
#include "protocol/CardData.h"
#include "protocol/Conventions.h"
#include "sim/ReaderReports.h"
#include "tests/gui/GuiDoubles.h"
#include "ui/BlockChoiceDialog.h"
#include "ui/ConfigBlockBuilderDialog.h"
#include "ui/CrossGatewaySettingsDialog.h"
#include "ui/CrossGatewayTargetHostDialog.h"
#include "ui/Em4100CloneDialog.h"
#include "ui/Language.h"
#include "ui/MainWindow.h"
#include "ui/MainWindowLayout.h"
#include "ui/OldModelSettingsDialog.h"
#include "ui/OldModelTargetHostDialog.h"
#include "ui/StatusLine.h"

namespace t55::ui {
namespace {

using t55::testing::NoHostLookups;
using t55::testing::RecordingPrompter;

std::string Utf8(const QString& text) {
    return text.toStdString();
}

bool HasChinese(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x3000 && u <= 0x9FFF) || (u >= 0xFF00 && u <= 0xFFEF)) {
            return true;
        }
    }
    return false;
}

// A window and every text it shows: captions, titles, list entries, headings. Edits and memos
// hold values and the texts sent to readers, which no language changes, so they are left out.
struct Shown {
    QWidget* widget;
    QString text;
};

std::vector<Shown> ShownTexts(QWidget* window) {
    std::vector<Shown> shown{{window, window->windowTitle()}};
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
            shown.push_back({w, button->text()});
        } else if (const auto* label = qobject_cast<const QLabel*>(w)) {
            shown.push_back({w, label->text()});
        } else if (const auto* group = qobject_cast<const QGroupBox*>(w)) {
            shown.push_back({w, group->title()});
        } else if (const auto* combo = qobject_cast<const QComboBox*>(w)) {
            shown.push_back({w, combo->currentText()});
            for (int i = 0; i < combo->count(); ++i) {
                shown.push_back({w, combo->itemText(i)});
            }
        } else if (const auto* table = qobject_cast<const QTableView*>(w)) {
            for (int i = 0; i < table->model()->columnCount(); ++i) {
                shown.push_back(
                    {w, table->model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString()});
            }
        }
    }
    return shown;
}

// The radio button of a machine range shows its words up to the blanks the edits stand in.
constexpr char kEditBlanks[] = "        ";

// Whether `control` shows all of `text`, by the measures the Chinese layout test uses.
void ExpectFits(QWidget* control, const QString& text) {
    SCOPED_TRACE(Utf8(control->objectName()) + " \"" + Utf8(text) + "\"");
    constexpr int frame = 8;  // a button's or edit's frame and margins, both sides
    const QFontMetrics metrics = control->fontMetrics();
    const int width = metrics.horizontalAdvance(text);
    if (auto* label = qobject_cast<QLabel*>(control)) {
        if (label->wordWrap()) {
            EXPECT_LE(label->heightForWidth(label->width()), label->height());
        } else {
            EXPECT_LE(width, label->width());
        }
    } else if (control->objectName() == QLatin1String("Button14")) {
        // The legacy four-line button paints its caption on two lines.
        const QRect lines = metrics.boundingRect(control->rect().adjusted(frame, 0, -frame, 0),
                                                 Qt::TextWordWrap | Qt::AlignCenter, text);
        EXPECT_LE(lines.height(), control->height() - frame);
        EXPECT_LE(lines.width(), control->width() - 2 * frame);
    } else if (qobject_cast<QPushButton*>(control) != nullptr) {
        EXPECT_LE(width + frame, control->width());
    } else if (auto* radio = qobject_cast<QRadioButton*>(control);
               radio && text.contains(QLatin1String(kEditBlanks))) {
        QStyleOptionButton option;
        option.initFrom(radio);
        const int start =
            radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio).x();
        const QString words = text.left(text.indexOf(QLatin1String(kEditBlanks)));
        EXPECT_LE(start + metrics.horizontalAdvance(words), radio->width());
    } else if (qobject_cast<QAbstractButton*>(control) != nullptr) {
        EXPECT_LE(control->sizeHint().width(), control->width());
    } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
        EXPECT_LE(width + 16, group->width());
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        // The field shows the entry beside the arrow.
        QStyleOptionComboBox option;
        option.initFrom(combo);
        const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                           QStyle::SC_ComboBoxEditField, combo);
        EXPECT_LE(width, field.width());
    }
}

void ExpectHeadingsFit(QTableView* table) {
    QHeaderView* header = table->horizontalHeader();
    const QFontMetrics metrics = header->fontMetrics();
    for (int i = 0; i < table->model()->columnCount(); ++i) {
        const QString heading = table->model()->headerData(i, Qt::Horizontal).toString();
        SCOPED_TRACE("column " + std::to_string(i) + " \"" + Utf8(heading) + "\"");
        EXPECT_LE(metrics.horizontalAdvance(heading) + 8, header->sectionSize(i));
    }
}

// Every text of the window is English and shown whole.
void ExpectEnglishAndFitting(QWidget* window) {
    SCOPED_TRACE(window->metaObject()->className());
    window->show();
    QApplication::processEvents();
    for (const Shown& s : ShownTexts(window)) {
        EXPECT_FALSE(HasChinese(s.text))
            << Utf8(s.widget->objectName()) << " still shows \"" << Utf8(s.text) << "\"";
        if (s.widget == window || s.text.isEmpty()) {
            continue;
        }
        if (qobject_cast<QTableView*>(s.widget) != nullptr) {
            continue;  // its headings are measured against their columns below
        }
        ExpectFits(s.widget, s.text);
    }
    for (QTableView* table : window->findChildren<QTableView*>()) {
        ExpectHeadingsFit(table);
    }
}

// Builds the main window's controls on a form, as the window does.
struct MainForm {
    explicit MainForm(Prompter& prompter)
        : form(std::make_unique<QWidget>()),
          c(buildMainWindowControls(form.get(), t55::testing::IdleCardPanel(prompter))) {}
    std::unique_ptr<QWidget> form;
    MainWindowControls c;
};

class EnglishWindow : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(useLanguage("en")); }
    void TearDown() override { useLanguage(kChinese); }

    RecordingPrompter prompter;
};

TEST_F(EnglishWindow, MainWindowTextsAreEnglishAndFit) {
    MainForm main(prompter);
    ExpectEnglishAndFitting(main.form.get());
    EXPECT_EQ(Utf8(main.c.clearListButton->text()), "Clear list");
    // The texts sent to readers stay as the operator would type them.
    EXPECT_EQ(Utf8(main.c.displayTextEdit->text()), protocol::startText::kDisplayText);
    EXPECT_EQ(Utf8(main.c.powerOnEdit->text()), protocol::startText::kPowerOnText);
}

TEST_F(EnglishWindow, EveryDialogTextIsEnglishAndFits) {
    CrossGatewaySettingsDialog crossGateway(prompter, NoHostLookups(), {}, nullptr);
    OldModelSettingsDialog oldModel(prompter, NoHostLookups(), {}, nullptr);
    CrossGatewayTargetHostDialog crossGatewayHost(prompter, NoHostLookups(), nullptr);
    OldModelTargetHostDialog oldModelHost(prompter, NoHostLookups(), nullptr);
    BlockChoiceDialog blockChoice(prompter, QStringLiteral("2468ACE0"), nullptr);
    ConfigBlockBuilderDialog builder(core::kT5577FactoryConfig, nullptr);
    Em4100CloneDialog clone(nullptr);
    for (QDialog* dialog : std::initializer_list<QDialog*>{&crossGateway, &oldModel,
                                                           &crossGatewayHost, &oldModelHost,
                                                           &blockChoice, &builder, &clone}) {
        ExpectEnglishAndFitting(dialog);
    }
    EXPECT_EQ(Utf8(builder.controls().meaningLabel->text()),
              "RF/32 · Manchester · blocks 0–7 · no password · terminator");
}

// What core/ and protocol/ compose, as the window shows it: nothing Chinese is left, and the
// values between the labels come through as they were.
TEST_F(EnglishWindow, ComposedMessagesAndReportLinesAreTranslatedAtTheWindow) {
    protocol::ReportHeader header;
    header.replyAddress = "10.55.0.7";
    header.machineNo = 3;
    header.sequence = 41;
    const std::string reportHead = protocol::ReportHeaderText(header);
    const struct {
        std::string chinese;
        std::string english;
    } cases[] = {
        {"接收：" + reportHead + "],物理卡号[0B5F2E9C]",
         "Received: reader IP [10.55.0.7], machine no. [3], packet no. [41], card no. [0B5F2E9C]"},
        {"卡离开信息包：" + reportHead + "],物理卡号[0B5F2E9C]",
         "Card left: reader IP [10.55.0.7], machine no. [3], packet no. [41], card no. [0B5F2E9C]"},
        {core::PortTakenMessage("40000"),
         "The readers' UDP port [40000] is taken by another program; try another port!"},
        {core::OddFirstByteAdvice("FFFFFFFF"),
         "A flaw of T55 cards can let a swipe corrupt the configuration beyond repair; to prevent "
         "it, the first byte of the password should be even, so change FFFFFFFF to FEFFFFFF"},
        {protocol::ShowResultText(std::nullopt, 0), "Card read!"},
        {protocol::ShowResultText(std::nullopt, 7), "error code 7"},
        {std::string(core::kMachineNoMessages.empty), "The machine number must not be empty"},
        {std::string(core::kRangeAboveLimitMessage),
         "Machine numbers must not exceed 65535; enter them again!"},
        {net::GatewayMessage(2, "10.55.0.1"), "Gateway IP no. 2 found by the PC: 10.55.0.1"},
        {Utf8(kPortChangedMessage), "Port changed!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chinese);
        EXPECT_EQ(Utf8(shownText(c.chinese)), c.english);
    }
    for (const std::string_view message :
         {core::kCardNumberTooShortMessage, core::kDataTooShortMessage, core::kWrongPortMessage,
          core::kFirstOctetMessage, core::kMacMessages.notHex, net::kHostNotOnlineMessage,
          net::kNoLocalMacMessage}) {
        SCOPED_TRACE(std::string(message));
        EXPECT_FALSE(HasChinese(shownText(std::string(message))));
    }
}

// One session of an operator: a swipe arrives, then the buzzer, a relay and a display text go to
// the reader the addressing line names. Returns what was sent and the report line shown.
struct Session {
    std::vector<t55::testing::SentDatagram> sent;
    QString report;
};

Session OperatorSession() {
    RecordingPrompter prompter;
    t55::testing::RecordingEndpoint::Log log;
    t55::testing::RecordingEndpoint* endpoint = nullptr;
    auto form = t55::testing::ShownRecordedWindow(log, prompter, &endpoint);
    endpoint->Receive(sim::EncodeCardSwipe(0xD1, {{192, 168, 1, 218}, 5, 42}, 0x0B5F2E9C));
    QApplication::processEvents();
    const MainWindowControls& c = form->controls();
    c.buzzerSoundCombo->setCurrentIndex(4);
    c.buzzerButton->click();
    c.relayOnButton->click();  // the relay list starts on relay 1, typed in its field
    c.twoLineTextButton->click();
    EXPECT_TRUE(prompter.messages.empty());
    return {log.sent, c.card.reportMemo->toPlainText()};
}

TEST(WindowLanguage, WhatIsSentIsTheSameInEitherLanguage) {
    const Session chinese = OperatorSession();
    ASSERT_TRUE(useLanguage("en"));
    const Session english = OperatorSession();
    useLanguage(kChinese);
    ASSERT_EQ(chinese.sent.size(), 4u);
    ASSERT_EQ(english.sent.size(), chinese.sent.size());
    for (std::size_t i = 0; i < chinese.sent.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(english.sent[i].address, chinese.sent[i].address);
        EXPECT_EQ(english.sent[i].port, chinese.sent[i].port);
        EXPECT_EQ(english.sent[i].bytes, chinese.sent[i].bytes);
    }
    EXPECT_EQ(Utf8(chinese.report),
              "接收：读卡器IP地址[192.168.1.218],机号[5],数据包序号[42],物理卡号[0190787228]");
    EXPECT_EQ(Utf8(english.report),
              "Received: reader IP [192.168.1.218], machine no. [5], packet no. [42], card no. "
              "[0190787228]");
}

TEST(WindowLanguage, ChosenFromTheOptionThenTheSystemLocale) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    const QLocale german(QLocale::German, QLocale::Germany);
    // A language without a catalogue stands for any that no translator has added yet.
    ASSERT_EQ(catalogueLanguages(), std::vector<std::string>{"en"});
    EXPECT_EQ(chooseLanguage("", english), "en");
    EXPECT_EQ(chooseLanguage("", chinese), "zh");
    EXPECT_EQ(chooseLanguage("", german), "zh");
    EXPECT_EQ(chooseLanguage("", QLocale::c()), "zh");
    EXPECT_EQ(chooseLanguage("zh", english), "zh");
    EXPECT_EQ(chooseLanguage("en", chinese), "en");
    EXPECT_EQ(chooseLanguage("de", english), std::nullopt);
    EXPECT_FALSE(useLanguage("de"));
}

// Without a catalogue, or once English is taken away again, the window and what it shows are
// the Chinese ones the console always had.
TEST(WindowLanguage, WithoutCatalogueEveryTextIsTheChineseOne) {
    RecordingPrompter prompter;
    const auto texts = [&] {
        MainForm main(prompter);
        std::vector<std::string> all;
        for (const Shown& s : ShownTexts(main.form.get())) {
            all.push_back(Utf8(s.text));
        }
        CrossGatewaySettingsDialog dialog(prompter, NoHostLookups(), {}, nullptr);
        for (const Shown& s : ShownTexts(&dialog)) {
            all.push_back(Utf8(s.text));
        }
        return all;
    };
    const std::vector<std::string> before = texts();
    EXPECT_EQ(before.front(), "TCP/IP接口T5557卡读写器例子代码2017.11版");
    ASSERT_TRUE(useLanguage("en"));
    EXPECT_NE(texts(), before);
    ASSERT_TRUE(useLanguage(kChinese));
    EXPECT_EQ(texts(), before);

    const std::string line = "接收：读卡器IP地址[10.55.0.7],机号[3],数据包序号[41],物理卡号[00]";
    EXPECT_EQ(Utf8(shownText(line)), line);
    EXPECT_EQ(Utf8(shownText(kAdapterFailureMessage)), Utf8(kAdapterFailureMessage));
    EXPECT_EQ(Utf8(columnHeading("读卡器IP")), "读卡器IP");
}

TEST_F(EnglishWindow, RendersTheWholeWindowWithItsStatusLine) {
    // The picture is left next to the test program, beside the Chinese one of the layout test.
    t55::testing::RecordingEndpoint::Log log;
    auto form = t55::testing::ShownRecordedWindow(log, prompter);
    form->markAsDemo();
    form->updateStatusLine();
    QApplication::processEvents();
    const StatusLine& line = form->statusLine();
    EXPECT_EQ(Utf8(line.demoLabel()->text()), "Demo mode");
    EXPECT_EQ(Utf8(line.trafficLogButton()->text()), "Traffic log (Ctrl+L)");
    for (const QWidget* widget : {static_cast<const QWidget*>(line.trafficLogButton()),
                                  static_cast<const QWidget*>(line.exportButton()),
                                  static_cast<const QWidget*>(line.demoLabel()),
                                  static_cast<const QWidget*>(line.countLabel())}) {
        EXPECT_GE(widget->width(), widget->sizeHint().width()) << Utf8(widget->objectName());
    }
    const QImage image = form->grab().toImage();
    const QString path = QApplication::applicationDirPath() + "/t55console-window-en.png";
    EXPECT_TRUE(image.save(path)) << Utf8(path);
}

}  // namespace
}  // namespace t55::ui
