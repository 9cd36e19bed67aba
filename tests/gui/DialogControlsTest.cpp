// The dialogs' control tables against the widgets the dialogs build, and what Enter presses in
// them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <array>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "ControlTableCheck.h"
#include "GuiDoubles.h"
#include "ui/BlockChoiceDialog.h"
#include "ui/CrossGatewaySettingsDialog.h"
#include "ui/CrossGatewayTargetHostDialog.h"
#include "ui/OldModelSettingsDialog.h"
#include "ui/OldModelTargetHostDialog.h"

namespace t55::ui {
namespace {

using t55::testing::NoHostLookups;
using t55::testing::RecordingPrompter;

template <class Dialog>
void ExpectTableDescribes(const Dialog& dialog) {
    SCOPED_TRACE(dialog.metaObject()->className());
    std::vector<t55::testing::ControlRow> rows;
    t55::testing::AppendRows(rows, Dialog::controlTable(), dialog.controls());
    t55::testing::ExpectRowsDescribe(dialog, rows);
}

TEST(DialogControlTables, EachTableDescribesItsDialog) {
    RecordingPrompter prompter;
    CrossGatewaySettingsDialog crossGateway(prompter, NoHostLookups(), {}, nullptr);
    OldModelSettingsDialog oldModel(prompter, NoHostLookups(), {}, nullptr);
    CrossGatewayTargetHostDialog crossGatewayHost(prompter, NoHostLookups(), nullptr);
    OldModelTargetHostDialog oldModelHost(prompter, NoHostLookups(), nullptr);
    BlockChoiceDialog blockChoice(prompter, QStringLiteral("2468ACE0"), nullptr);
    // Shown, so that widgets made only on first show (a combo box's list) are looked at too.
    for (QDialog* dialog : std::initializer_list<QDialog*>{
             &crossGateway, &oldModel, &crossGatewayHost, &oldModelHost, &blockChoice}) {
        dialog->show();
    }
    QApplication::processEvents();
    ExpectTableDescribes(crossGateway);
    ExpectTableDescribes(oldModel);
    ExpectTableDescribes(crossGatewayHost);
    ExpectTableDescribes(oldModelHost);
    ExpectTableDescribes(blockChoice);
}

// Look-ups that answer, and count how often they were asked.
LookupServices CountingLookups(int& calls) {
    LookupServices lookups;
    lookups.localIp = [&calls] {
        ++calls;
        return std::variant<std::string, net::LookupError>("10.55.0.1");
    };
    lookups.localMac = [&calls] {
        ++calls;
        return std::optional<net::MacAddress>({0x02, 0x00, 0x0A, 0x37, 0x00, 0x01});
    };
    lookups.resolveMac = [&calls](const core::Ipv4Address&) {
        ++calls;
        return std::optional<net::MacAddress>({0x02, 0x00, 0x0A, 0x37, 0xFF, 0xFE});
    };
    lookups.gateways = [&calls] {
        ++calls;
        return std::vector<std::string>{"10.55.0.1"};
    };
    return lookups;
}

// Values every OK check passes, so that a press of OK would close the dialog.
protocol::ReaderNetSettings ValidSettings() {
    protocol::ReaderNetSettings s;
    s.machineNo = "7";
    s.readerIp = {"10", "55", "0", "7"};
    s.subnetMask = {"255", "255", "0", "0"};
    s.hostIp = {"10", "55", "0", "100"};
    s.gatewayIp = {"10", "55", "0", "1"};
    s.hostMac = {"00", "00", "00", "00", "00", "00"};
    s.gatewayMac = s.hostMac;
    return s;
}

protocol::OldReaderNetSettings ValidOldSettings() {
    protocol::OldReaderNetSettings s;
    s.machineNo = "5";
    s.readerIp = {"10", "0", "0", "7"};
    s.subnetMask = {"255", "255", "255", "0"};
    s.hostIp = {"192", "168", "1", "100"};
    s.port = "39169";
    s.factorySerial = "001-002-003-004";
    return s;
}

struct EnterCase {
    const char* dialog;
    std::function<std::unique_ptr<QDialog>(Prompter&, LookupServices)> make;
    // The target-host address edits, if the dialog has them.
    std::function<std::array<QLineEdit*, 4>(const QDialog&)> targetHost;
};

template <class Dialog>
std::array<QLineEdit*, 4> TargetHostOf(const QDialog& dialog) {
    return static_cast<const Dialog&>(dialog).controls().targetHostIpOctets;
}

// Enter in an edit (or on a check box, radio button or list) reaches the dialog, which presses
// its default button: none may be, or a look-up button silently replaces what was typed and OK
// closes the dialog on half-typed values.
TEST(DialogEnter, EnterOutsideAButtonPressesNothing) {
    const EnterCase cases[] = {
        {"CrossGatewaySettingsDialog",
         [](Prompter& p, LookupServices l) -> std::unique_ptr<QDialog> {
             return std::make_unique<CrossGatewaySettingsDialog>(p, std::move(l), ValidSettings(),
                                                                 nullptr);
         },
         TargetHostOf<CrossGatewaySettingsDialog>},
        {"OldModelSettingsDialog",
         [](Prompter& p, LookupServices l) -> std::unique_ptr<QDialog> {
             return std::make_unique<OldModelSettingsDialog>(p, std::move(l), ValidOldSettings(),
                                                             nullptr);
         },
         TargetHostOf<OldModelSettingsDialog>},
        {"CrossGatewayTargetHostDialog",
         [](Prompter& p, LookupServices l) -> std::unique_ptr<QDialog> {
             return std::make_unique<CrossGatewayTargetHostDialog>(p, std::move(l), nullptr);
         },
         TargetHostOf<TargetHostRangeDialog>},
        {"OldModelTargetHostDialog",
         [](Prompter& p, LookupServices l) -> std::unique_ptr<QDialog> {
             return std::make_unique<OldModelTargetHostDialog>(p, std::move(l), nullptr);
         },
         TargetHostOf<TargetHostRangeDialog>},
        {"BlockChoiceDialog",
         [](Prompter& p, LookupServices) -> std::unique_ptr<QDialog> {
             return std::make_unique<BlockChoiceDialog>(p, QStringLiteral("2468ACE0"), nullptr);
         },
         nullptr},
    };
    const std::array<const char*, 4> typed = {"192", "168", "1", "50"};
    for (const EnterCase& c : cases) {
        SCOPED_TRACE(c.dialog);
        RecordingPrompter prompter;
        int lookups = 0;
        const std::unique_ptr<QDialog> dialog = c.make(prompter, CountingLookups(lookups));
        dialog->show();
        QApplication::processEvents();
        if (c.targetHost) {
            for (std::size_t i = 0; i < typed.size(); ++i) {
                c.targetHost(*dialog)[i]->clear();
                QTest::keyClicks(c.targetHost(*dialog)[i], typed[i]);
            }
        }
        int pressed = 0;
        for (QWidget* widget : dialog->findChildren<QWidget*>()) {
            if (qobject_cast<QLineEdit*>(widget) == nullptr &&
                qobject_cast<QCheckBox*>(widget) == nullptr &&
                qobject_cast<QRadioButton*>(widget) == nullptr &&
                qobject_cast<QComboBox*>(widget) == nullptr) {
                continue;
            }
            SCOPED_TRACE(widget->objectName().toStdString());
            QTest::keyClick(widget, Qt::Key_Return);
            QTest::keyClick(widget, Qt::Key_Enter, Qt::KeypadModifier);
            ++pressed;
            if (!dialog->isVisible()) {
                ADD_FAILURE() << "Enter closed the dialog";
                break;
            }
        }
        EXPECT_GT(pressed, 0);
        if (c.targetHost) {
            QStringList octets;
            for (const QLineEdit* octet : c.targetHost(*dialog)) {
                octets << octet->text();
            }
            EXPECT_EQ(octets.join('.').toStdString(), "192.168.1.50");
        }
        EXPECT_EQ(lookups, 0);
        EXPECT_EQ(dialog->result(), 0);
        EXPECT_TRUE(prompter.messages.empty()) << prompter.messages.front().toStdString();
        EXPECT_TRUE(prompter.errors.empty()) << prompter.errors.front().toStdString();
    }
}

// The old-model dialog opens with the focus on OK, so Enter confirms the row's values as they
// came, with the beep ticked.
TEST(DialogEnter, EnterRightAfterTheOldModelDialogOpensConfirmsIt) {
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_Return, Qt::NoModifier},
                                         std::pair{Qt::Key_Enter, Qt::KeypadModifier}}) {
        RecordingPrompter prompter;
        int lookups = 0;
        OldModelSettingsDialog dialog(prompter, CountingLookups(lookups), ValidOldSettings(),
                                      nullptr);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        ASSERT_EQ(QApplication::focusWidget(), dialog.controls().okButton);
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        protocol::OldReaderNetSettings expected = ValidOldSettings();
        expected.beepOnSwipe = true;
        ASSERT_TRUE(dialog.settings().has_value());
        EXPECT_TRUE(*dialog.settings() == expected);
        EXPECT_EQ(lookups, 0);
    }
}

}  // namespace
}  // namespace t55::ui
