// The machine number a reply carries is the one the field reads when the datagram arrives,
// however the field came to read it: set by the window, typed, or typed and undone.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <functional>
#include <memory>
#include <string>

#include "GuiDoubles.h"
#include "core/HexText.h"
#include "ui/MainWindow.h"

namespace t55::ui {
namespace {

using t55::testing::RecordingEndpoint;
using t55::testing::RecordingPrompter;
using t55::testing::ShownRecordedWindow;

TEST(MachineNumberReply, AnAreaReadIsAnsweredWithTheFieldsTextOfTheMoment) {
    struct Case {
        const char* name;
        std::function<void(QLineEdit&)> change;
        const char* machineHex;  // low byte first
    };
    const auto type = [](QLineEdit& edit, const char* text) {
        edit.setFocus();
        edit.selectAll();
        QTest::keyClicks(&edit, QString::fromLatin1(text));
    };
    const Case cases[] = {
        {"set", [](QLineEdit& edit) { edit.setText(QStringLiteral("258")); }, "0201"},
        {"typed", [&](QLineEdit& edit) { type(edit, "513"); }, "0102"},
        {"typed after a set",
         [&](QLineEdit& edit) {
             edit.setText(QStringLiteral("258"));
             type(edit, "772");
         },
         "0403"},
        {"typed and undone",
         [&](QLineEdit& edit) {
             edit.setText(QStringLiteral("258"));
             type(edit, "513");
             edit.undo();
         },
         "0201"},
    };
    for (const Case& k : cases) {
        RecordingEndpoint::Log log;
        RecordingPrompter prompter;
        RecordingEndpoint* endpoint = nullptr;
        const std::unique_ptr<MainWindow> form = ShownRecordedWindow(log, prompter, &endpoint);
        ASSERT_FALSE(form->startupFailed());
        // A datagram before the change: what it read must not stay behind.
        endpoint->Receive(core::ParseHexPairs("c50a00000701000178563412030c").value());
        k.change(*form->controls().machineNumberEdit);
        log.sent.clear();
        endpoint->Receive(core::ParseHexPairs("c50a00000701000178563412030c").value());
        QApplication::processEvents();
        ASSERT_EQ(log.sent.size(), 1u) << k.name;
        EXPECT_EQ(core::BytesToHex(log.sent.front().bytes).substr(0, 6),
                  std::string("5a") + k.machineHex)
            << k.name;
    }
}

}  // namespace
}  // namespace t55::ui
