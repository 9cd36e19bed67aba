// Text from readers never acts in the window: a forged report's escape sequences, line breaks,
// C1 controls and bidirectional overrides are shown as U+FFFD wherever the window shows them,
// while normal text and every byte sent stay as they were.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "GuiDoubles.h"
#include "protocol/Codes.h"
#include "protocol/Effects.h"
#include "sim/ReaderReports.h"
#include "ui/CardPanel.h"
#include "ui/InertText.h"
#include "ui/MainWindow.h"
#include "ui/TrafficLogModel.h"

namespace t55::ui {
namespace {

using t55::testing::RecordingEndpoint;
using t55::testing::RecordingPrompter;
using t55::testing::ShownRecordedWindow;
using t55::testing::Str;

const std::string kReplacement = "\xEF\xBF\xBD";

TEST(InertReaderText,
     ControlsAndDirectionOverridesBecomeTheReplacementSymbolAndNothingElseChanges) {
    const std::string r = kReplacement;
    struct Case {
        const char* name;
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"plain text with a tab", "接收：读卡器IP地址[10.55.0.7]\t卡号[0190787228] é ®",
         "接收：读卡器IP地址[10.55.0.7]\t卡号[0190787228] é ®"},
        {"empty", "", ""},
        {"terminal escapes", "a\x1B[2J\x1B]0;owned\x07z",
         "a" + r + "[2J" + r + "]0;owned" + r + "z"},
        {"line breaks", "one\r\ntwo\nthree", "one" + r + r + "two" + r + "three"},
        {"NUL and DEL", std::string("x\0y\x7F", 4), "x" + r + "y" + r},
        {"C1 controls", "\xC2\x80\xC2\x85\xC2\x9B\xC2\x9F\xC2\xA0", r + r + r + r + "\xC2\xA0"},
        {"overrides and embeddings", "abc\u202Etxt.exe\u202A\u202D", "abc" + r + "txt.exe" + r + r},
        {"isolates", "\u2066x\u2067y\u2068z\u2069", r + "x" + r + "y" + r + "z" + r},
        {"neighbours of the bidirectional controls", "\u2029\u202F\u2065\u206A",
         "\u2029\u202F\u2065\u206A"},
        {"a stray byte", "ok\xFF", "ok" + r},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(inertText(c.text), c.shown);
        EXPECT_EQ(
            Str(inertText(QString::fromUtf8(c.text.data(), static_cast<qsizetype>(c.text.size())))),
            c.shown);
    }
}

TEST(InertReaderText, AForgedKeypadReportActsNowhereInTheWindowAndIsAcknowledgedAsSent) {
    RecordingEndpoint::Log log;
    RecordingPrompter prompter;
    RecordingEndpoint* endpoint = nullptr;
    const auto form = ShownRecordedWindow(log, prompter, &endpoint);

    // Keys are shown one character a byte: the three bytes of U+202E come as "â", U+0080, "®".
    const std::string keys =
        "1\x1B[2J\x1B]0;owned\x07\r\n\x85\xE2\x80\xAE"
        "#";
    const std::vector<std::uint8_t> report =
        sim::EncodeKeypad(protocol::ToByte(protocol::ReportCode::Keypad), {{10, 55, 0, 7}, 3, 41},
                          std::vector<std::uint8_t>(keys.begin(), keys.end()));
    endpoint->Receive(report);
    QApplication::processEvents();

    const std::string r = kReplacement;
    const std::string shownKeys =
        "按键信息[1" + r + "[2J" + r + "]0;owned" + r + r + r + r + "â" + r + "®#]";
    const QPlainTextEdit& memo = *form->controls().cardPanel->controls().reportMemo;
    EXPECT_NE(Str(memo.toPlainText()).find(shownKeys), std::string::npos)
        << Str(memo.toPlainText());
    EXPECT_EQ(memo.document()->blockCount(), 1) << "the keys broke no line";
    for (const QChar c : memo.toPlainText()) {
        EXPECT_FALSE(c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F))
            << "U+" << std::hex << static_cast<unsigned>(c.unicode());
    }

    // The acknowledgement is the one the report asks for, byte for byte.
    ASSERT_EQ(log.sent.size(), 1u);
    EXPECT_TRUE(sim::IsAckFor(report, log.sent.front().bytes));

    // The traffic log shows the same, and keeps what came for its exports.
    TrafficLogModel model(form->session().traffic());
    ASSERT_EQ(model.rowCount(), 2);  // the report and its acknowledgement
    const std::string content =
        Str(model.data(model.index(0, TrafficLogModel::Content), Qt::DisplayRole).toString());
    EXPECT_NE(content.find(shownKeys), std::string::npos) << content;
    const auto& effect = std::get<protocol::ReportEffect>(model.entryAt(0).effects.front());
    EXPECT_NE(effect.text.find("\x1B[2J"), std::string::npos);
}

TEST(InertReaderText, AReportTextWithAnOverrideIsShownInertInTheTrafficLog) {
    RecordingEndpoint::Log log;
    RecordingPrompter prompter;
    const auto form = ShownRecordedWindow(log, prompter);
    session::TrafficEntry& entry = form->session().traffic().record(
        session::TrafficDirection::Received, std::vector<std::uint8_t>{0xD4});
    entry.effects.emplace_back(protocol::ReportEffect{"接收：[\u202Egnp.exe\x1B[31m]"});
    entry.effects.emplace_back(protocol::MessageEffect{"\u2066卡号\u2069"});

    TrafficLogModel model(form->session().traffic());
    ASSERT_EQ(model.rowCount(), 1);
    const std::string r = kReplacement;
    for (const int role : {static_cast<int>(Qt::DisplayRole), static_cast<int>(Qt::ToolTipRole)}) {
        const std::string content =
            Str(model.data(model.index(0, TrafficLogModel::Content), role).toString());
        EXPECT_NE(content.find("接收：[" + r + "gnp.exe" + r + "[31m]"), std::string::npos)
            << content;
        EXPECT_NE(content.find(r + "卡号" + r), std::string::npos) << content;
    }
}

}  // namespace
}  // namespace t55::ui
