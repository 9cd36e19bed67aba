// The report memo after a report is shown: whatever it held before (an earlier report, the
// operator's typing, a clone's many lines scrolled down), it holds the report alone, as a text
// set anew leaves it.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <functional>
#include <memory>
#include <string>

#include "GuiDoubles.h"
#include "ui/CardPanel.h"
#include "ui/MainWindowLayout.h"

namespace t55::ui {
namespace {

using t55::testing::RecordingPrompter;

// Each case dirties the memo of a fresh panel in its own way and then takes the same report, so a
// single set of expectations covers every starting state. The case name is streamed into each
// check because the line number alone would not tell which state failed.
TEST(ReportMemo, AReportReplacesWhateverTheMemoHeldAndLeavesNothingToUndo) {
    const QString report =
        QStringLiteral("接收：读卡器IP地址[10.0.0.7],机号[1],数据包序号[12],物理卡号[0190787228]");
    QString manyLines;
    for (int i = 0; i < 40; ++i) {
        manyLines += QStringLiteral("第%1行\n").arg(i);
    }
    struct Case {
        const char* name;
        std::function<void(CardPanel&, QPlainTextEdit&)> before;
    };
    const Case cases[] = {
        {"empty", [](CardPanel&, QPlainTextEdit&) {}},
        {"an earlier report",
         [](CardPanel& panel, QPlainTextEdit&) { panel.showReport(QStringLiteral("earlier")); }},
        {"the operator's typing, with a selection",
         [](CardPanel&, QPlainTextEdit& memo) {
             memo.setFocus();
             QTest::keyClicks(&memo, QStringLiteral("typed by hand"));
             // Shift with Left selects the last typed character, which gives the later
             // hasSelection check something to disprove.
             QTest::keyClick(&memo, Qt::Key_Left, Qt::ShiftModifier);
         }},
        {"many lines scrolled to the end",
         [&](CardPanel&, QPlainTextEdit& memo) {
             memo.setPlainText(manyLines);
             // The forty lines end in a line end, so setPlainText makes 41 blocks and this append
             // a 42nd. The single block expected later therefore shows that none of them stayed.
             memo.appendPlainText(QStringLiteral("appended"));
             memo.moveCursor(QTextCursor::End);
             memo.verticalScrollBar()->setValue(memo.verticalScrollBar()->maximum());
         }},
    };
    for (const Case& k : cases) {
        // Declared before the window, the prompter is destroyed after it, so the pointer handed to
        // the panel outlasts the window.
        RecordingPrompter prompter;
        CardPanelServices services;
        services.addressingLine = [] { return core::Addressing{}; };
        services.send = [](const protocol::Outgoing&) {};
        services.prompter = &prompter;
        QWidget window;
        window.resize(500, 400);
        auto* panel = new CardPanel(std::move(services), &window);
        QPlainTextEdit& memo = *panel->controls().reportMemo;
        // The window is shown before the case runs, since focus and the scroll range depend on a
        // visible, laid out memo.
        window.show();
        k.before(*panel, memo);

        panel->showReport(report);
        EXPECT_EQ(memo.toPlainText(), report) << k.name;
        EXPECT_EQ(memo.document()->blockCount(), 1) << k.name;
        EXPECT_FALSE(memo.document()->isUndoAvailable()) << k.name;
        EXPECT_FALSE(memo.document()->isModified()) << k.name;
        EXPECT_EQ(memo.textCursor().position(), 0) << k.name;
        EXPECT_FALSE(memo.textCursor().hasSelection()) << k.name;
        EXPECT_EQ(memo.verticalScrollBar()->value(), 0) << k.name;

        // Undo still works for what the operator types into the report afterwards.
        memo.setFocus();
        QTest::keyClicks(&memo, QStringLiteral("x"));
        // The cursor was left at position 0, so the typed letter lands in front of the report.
        EXPECT_EQ(memo.toPlainText(), QStringLiteral("x") + report) << k.name;
        memo.undo();
        EXPECT_EQ(memo.toPlainText(), report) << k.name;
    }
}

}  // namespace
}  // namespace t55::ui
