// The network-parameter actions of the main window with their dialogs, filled programmatically:
// the two reader settings dialogs from the selected row, the two target-host dialogs empty; every
// datagram broadcast.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GuiDoubles.h"
#include "core/HexText.h"
#include "ui/CrossGatewaySettingsDialog.h"
#include "ui/CrossGatewayTargetHostDialog.h"
#include "ui/MainWindow.h"
#include "ui/OldModelSettingsDialog.h"
#include "ui/OldModelTargetHostDialog.h"
#include "ui/ReaderTableModel.h"

namespace t55::ui {
namespace {

using t55::testing::RecordingEndpoint;
using t55::testing::RecordingPrompter;
using t55::testing::ShownRecordedWindow;
using t55::testing::Str;

// Drives the main window over a recording endpoint and checks the exact bytes its
// network-parameter buttons send. Hand-written reader reports are turned into bytes and fed to the
// session as if received, and the resulting row is selected. A runner then fills the dialog in
// place of an operator, so it has to be set before the button is clicked. What the dialog returns
// decides whether a datagram goes out; the tests read it back from the log, along with the
// messages the prompter kept. Two tests build the dialogs directly and click none of the window's
// buttons.
std::vector<std::uint8_t> FromHex(std::string hex) {
    std::erase(hex, ' ');
    return core::ParseHexPairs(hex).value();
}

// A cross-gateway reader: 10.55.0.7, machine 258, host 10.55.0.100, search flags 3, params 13.
const char* kGatewayReport =
    "f2 0a370007 ffffff00 0199 0201 0a370001 001a2b3c4d5e 0a370064 a1b2c3d4e5f6 03 0d fe000102";
// An old reader: 10.0.0.7, machine 5, host 192.168.1.100.
const char* kOldReport = "f1 0a000007 ffffff00 c0a80164 0500 01020304";

// Fake look-ups: the host is 10.55.0.1 with MAC 02-00-0A-37-00-01, the gateway answers.
LookupServices FakeLookups() {
    LookupServices l;
    l.localIp = [] { return std::variant<std::string, net::LookupError>("10.55.0.1"); };
    l.localMac = [] {
        return std::optional<net::MacAddress>({0x02, 0x00, 0x0A, 0x37, 0x00, 0x01});
    };
    l.resolveMac = [](const core::Ipv4Address& address) -> std::optional<net::MacAddress> {
        if (address == core::Ipv4Address{10, 55, 0, 1}) {
            return net::MacAddress{0x02, 0x00, 0x0A, 0x37, 0xFF, 0xFE};
        }
        return std::nullopt;
    };
    l.gateways = [] { return std::vector<std::string>{"10.55.0.1", "0.0.0.0"}; };
    return l;
}

// Gives each test a shown window with recorded traffic, a known write guard and the fake look-ups.
class NetParamsTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings::KeySettings keys = settings::DefaultKeySettings();
        // A recognisable value, so its place in the output is plain: it closes both cross-gateway
        // datagrams and is absent from both old-model ones.
        keys.writeGuard = {0x13, 0x57, 0x9B, 0xDF};
        form = ShownRecordedWindow(log, prompter, &endpoint, keys, FakeLookups());
        // Whatever the window sent while opening must not count, since OnlySentHex expects exactly
        // one datagram.
        log.sent.clear();
    }
    // The runner is set through a free function and outlives the form. Clearing it keeps a lambda
    // with references to one test's locals from being called in the next.
    void TearDown() override { setDialogRunner({}); }

    const MainWindowControls& c() const { return form->controls(); }

    // Takes the same way in as a received datagram, then selects the last row, which is the new
    // one as long as the report adds a reader not yet listed.
    void ListAndSelect(const char* report) {
        form->session().handleDatagram(FromHex(report));
        c().readerRows->select(c().readerRows->table().Size() - 1);
    }

    // Runs `fill` on the dialog the next action opens.
    template <class Dialog>
    void OnDialog(std::function<void(Dialog&)> fill) {
        // Holds `fill` by copy, because the runner is called only later, at the button click, when
        // OnDialog has long returned.
        setDialogRunner([fill](QDialog& dialog) {
            auto* typed = dynamic_cast<Dialog*>(&dialog);
            // EXPECT with an explicit check, not ASSERT: the lambda returns a value, and a fatal
            // assertion needs a void function.
            EXPECT_NE(typed, nullptr) << "another dialog opened";
            if (typed != nullptr) {
                fill(*typed);
            }
            // No modal loop runs here. The result is what the clicks in `fill` left behind, and
            // stays 0 if none of them accepted the dialog.
            return dialog.result();
        });
    }

    // Checks the broadcast address and port on the way, so each test that compares bytes also
    // proves where they went. With none or several datagrams it fails and returns an empty text,
    // leaving log.sent[0] untouched.
    std::string OnlySentHex() {
        if (log.sent.size() != 1) {
            ADD_FAILURE() << log.sent.size() << " datagrams";
            return {};
        }
        EXPECT_EQ(log.sent[0].address, "255.255.255.255");
        EXPECT_EQ(log.sent[0].port, 39169);
        return core::BytesToHex(log.sent[0].bytes);
    }

    RecordingEndpoint::Log log;
    RecordingPrompter prompter;
    RecordingEndpoint* endpoint = nullptr;
    // Declared last so that it is destroyed first, while the log and the prompter it was given
    // still exist.
    std::unique_ptr<MainWindow> form;
};

TEST_F(NetParamsTest, WithoutASelectedRowNoDialogOpens) {
    bool opened = false;
    setDialogRunner([&](QDialog&) {
        opened = true;
        return 0;
    });
    c().changeSettingsButton->click();
    EXPECT_FALSE(opened);
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(Str(prompter.messages[0]), "请先选择需要更改的行");
}

// The notice is shown whole over the display-text row, whose controls stay where they were.
TEST_F(NetParamsTest, TheNoticeIsReadWholeAndMovesNothing) {
    QLabel* const caption = c().displayTextLabel;
    QWidget* const row = c().displayTextGroup;
    std::vector<std::pair<QWidget*, QRect>> before;
    for (QWidget* control : form->findChildren<QWidget*>()) {
        // The caption is left out because it is the one control allowed to change; windows are
        // left out because their geometry is not relative to a parent.
        if (control != caption && !control->isWindow()) {
            before.emplace_back(control, control->geometry());
        }
    }
    const QPoint place = caption->pos();

    ListAndSelect(kOldReport);
    setDialogRunner([](QDialog& dialog) {
        dialog.findChild<QPushButton*>("Button1")->click();  // OK, the settings unchanged
        return dialog.result();
    });
    c().changeSettingsButton->click();
    ASSERT_EQ(Str(caption->text()), Str(kNetParamsSentNotice));

    // The width of the text in the caption's own font must fit the label, or the end of the notice
    // would be clipped.
    EXPECT_LE(caption->fontMetrics().horizontalAdvance(caption->text()), caption->width());
    EXPECT_EQ(caption->pos(), place);
    EXPECT_TRUE(row->rect().contains(caption->geometry())) << "cut off by its group box";
    // Qt paints siblings in the order of the child list, so the last child lies on top.
    EXPECT_EQ(row->children().last(), caption) << "drawn over the row's controls";
    for (const auto& [control, geometry] : before) {
        EXPECT_EQ(control->geometry(), geometry) << Str(control->objectName());
    }
    // The caption does not take the clicks meant for the row's controls.
    EXPECT_EQ(row->childAt(c().displayTextEdit->geometry().center()), c().displayTextEdit);

    // Back in the row, the operator sees what they type: the caption is behind the text again.
    c().displayTextEdit->setFocus();
    QApplication::processEvents();
    const QObjectList stack = row->children();
    // The stacking is reversed, with the caption painted before the edit; the next check shows
    // that its text was not cleared to get there.
    EXPECT_LT(stack.indexOf(caption), stack.indexOf(c().displayTextEdit));
    EXPECT_EQ(Str(caption->text()), Str(kNetParamsSentNotice));
}

TEST_F(NetParamsTest, ACrossGatewayRowGoesThroughTheCrossGatewayDialogAndIsBroadcast) {
    ListAndSelect(kGatewayReport);
    const QString before = c().displayTextLabel->text();
    OnDialog<CrossGatewaySettingsDialog>([](CrossGatewaySettingsDialog& d) {
        const CrossGatewaySettingsControls& k = d.controls();
        // Numbers are shown padded: five digits for the machine, three for an octet, so 258 reads
        // 00258 and 10 reads 010.
        EXPECT_EQ(Str(k.machineNumberEdit->text()), "00258");
        EXPECT_EQ(Str(k.readerIpOctets[0]->text()), "010");
        EXPECT_EQ(Str(k.gatewayIpOctets[3]->text()), "001");
        EXPECT_TRUE(k.targetHostMacAutoRadioButton->isChecked());
        EXPECT_TRUE(k.gatewayMacAutoRadioButton->isChecked());
        EXPECT_TRUE(k.beepOnSwipeCheckBox->isChecked());
        EXPECT_EQ(k.resendComboBox->currentIndex(), 1);
        EXPECT_EQ(k.cardLeaveComboBox->currentIndex(), 1);
        // The report's last four bytes fe 00 01 02, each as three decimal digits.
        EXPECT_EQ(Str(k.factorySerialEdit->text()), "254-000-001-002");
        EXPECT_TRUE(k.factorySerialEdit->isReadOnly());
        k.okButton->click();  // unchanged
    });
    c().changeSettingsButton->click();
    // Two-byte numbers go low byte first: machine 258 is 0x0102 and goes as 0201, port 39169 is
    // 0x9901 and goes as 0199. With both MACs on automatic, six ff bytes stand where the report
    // had real addresses.
    EXPECT_EQ(OnlySentHex(),
              "f90a370007ffffff000a370064ffffffffffff0a370001ffffffffffff02010199fe000102"
              "3713579bdf");
    EXPECT_EQ(Str(c().displayTextLabel->text()), Str(kNetParamsSentNotice));
    EXPECT_NE(before, c().displayTextLabel->text());
}

TEST_F(NetParamsTest, CrossGatewayDialogRefusesUntilItsChecksPassAndCancelSendsNothing) {
    ListAndSelect(kGatewayReport);
    OnDialog<CrossGatewaySettingsDialog>([this](CrossGatewaySettingsDialog& d) {
        const CrossGatewaySettingsControls& k = d.controls();
        // 224 fits in a byte but is one above the limit of 223 named in the message.
        k.readerIpOctets[0]->setText("224");
        k.okButton->click();
        // Still 0 after OK: the refusal leaves the dialog unaccepted, so the operator can correct
        // the box or cancel.
        EXPECT_EQ(d.result(), 0);
        ASSERT_EQ(prompter.messages.size(), 1u);
        EXPECT_EQ(Str(prompter.messages[0]), "请指定一个介于1 和 223之间的数值");
        k.cancelButton->click();
    });
    const QString before = c().displayTextLabel->text();
    c().changeSettingsButton->click();
    EXPECT_TRUE(log.sent.empty());
    EXPECT_EQ(c().displayTextLabel->text(), before);
}

TEST_F(NetParamsTest, CrossGatewayDialogLookupsFillTheirBoxes) {
    CrossGatewaySettingsDialog d(prompter, FakeLookups(),
                                 protocol::FillReaderNetSettings(core::ReaderRow{
                                     "00001", "010.055.000.007", "255.255.000.000", "39169", "0",
                                     "010.055.000.001", "00-00-00-00-00-00", "010.055.000.100",
                                     "00-00-00-00-00-00", "0", "001-002-003-004", "00:00:00"}),
                                 form.get());
    const CrossGatewaySettingsControls& k = d.controls();
    k.localIpButton->click();
    // The look-up writes its octets without padding, 10 and 1, unlike the 010 and 001 of a loaded
    // row.
    EXPECT_EQ(Str(k.targetHostIpOctets[0]->text() + "." + k.targetHostIpOctets[3]->text()), "10.1");
    k.localMacButton->click();
    // Boxes 0, 2 and 5 of 02-00-0A-37-00-01; sampling unequal octets shows that each lands in its
    // own box.
    EXPECT_EQ(Str(k.targetHostMacOctets[0]->text() + k.targetHostMacOctets[2]->text() +
                  k.targetHostMacOctets[5]->text()),
              "020A01");
    k.gatewayMacButton->click();
    EXPECT_EQ(Str(k.gatewayMacOctets[4]->text() + k.gatewayMacOctets[5]->text()), "FFFE");
    k.gatewayIpOctets[0]->setText("9");
    k.gatewayMacButton->click();
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(Str(prompter.messages[0]), "该主机不在线！");
    k.localGatewaysButton->click();
    // One message per gateway, on top of the earlier one: 1 + 2 = 3.
    ASSERT_EQ(prompter.messages.size(), 3u);
    EXPECT_EQ(Str(prompter.messages[1]), "电脑查找到的第1个网关IP：10.55.0.1");
    EXPECT_EQ(Str(prompter.messages[2]), "电脑查找到的第2个网关IP：0.0.0.0");
    k.broadcastButton->click();
    EXPECT_EQ(Str(k.targetHostIpOctets[0]->text()), "255");
    EXPECT_EQ(Str(k.targetHostMacOctets[5]->text()), "FF");
    // Locked after the broadcast button: the FF boxes pass and are sent as FF.
    k.targetHostMacLockedRadioButton->setChecked(true);
    k.okButton->click();
    // Settings exist only once OK has passed the checks, so this must hold before they are
    // dereferenced below.
    ASSERT_TRUE(d.settings().has_value());
    EXPECT_EQ(d.settings()->hostMac, (protocol::MacTexts{"FF", "FF", "FF", "FF", "FF", "FF"}));
    EXPECT_FALSE(d.settings()->hostMacAuto);
}

TEST_F(NetParamsTest, AnOldRowGoesThroughTheOldModelDialogWithBeepTicked) {
    ListAndSelect(kOldReport);
    OnDialog<OldModelSettingsDialog>([](OldModelSettingsDialog& d) {
        const OldModelSettingsControls& k = d.controls();
        EXPECT_TRUE(k.beepOnSwipeCheckBox->isChecked());
        // The old report carries no port, so this value comes from the dialog's side and cannot be
        // edited.
        EXPECT_EQ(Str(k.portEdit->text()), "39169");
        EXPECT_TRUE(k.portEdit->isReadOnly());
        k.okButton->click();
    });
    c().changeSettingsButton->click();
    // Address, mask, host, machine 5 as 0500 and the last four bytes return as reported, followed
    // by one more byte, 01.
    EXPECT_EQ(OnlySentHex(), "f00a000007ffffff00c0a8016405000102030401");
    EXPECT_EQ(Str(c().displayTextLabel->text()), Str(kNetParamsSentNotice));
}

TEST_F(NetParamsTest, BatchDialogsStartEmptyAndBroadcastTheirRange) {
    c().broadcastBox->setChecked(false);  // the broadcast box plays no part
    OnDialog<CrossGatewayTargetHostDialog>([](CrossGatewayTargetHostDialog& d) {
        const TargetHostRangeControls& k = d.controls();
        EXPECT_TRUE(k.machineRangeRadioButton->isChecked());
        EXPECT_TRUE(k.firstMachineNumberEdit->text().isEmpty());
        k.allReadersRadioButton->setChecked(true);
        k.firstMachineNumberEdit->setText("abc");  // not looked at for every reader
        k.localIpButton->click();
        k.targetHostMacLockedRadioButton->setChecked(true);
        k.localMacButton->click();
        k.okButton->click();
    });
    c().crossGatewayHostsButton->click();
    // Every reader means the range 0000 to ffff. The host address 0a370001 follows twice, then the
    // locked MAC 02000a370001.
    EXPECT_EQ(OnlySentHex(), "e80000ffff0a3700010a37000102000a3700010013579bdf");
    EXPECT_EQ(Str(c().displayTextLabel->text()), Str(kTargetHostSentNotice));

    log.sent.clear();
    OnDialog<OldModelTargetHostDialog>([this](OldModelTargetHostDialog& d) {
        const TargetHostRangeControls& k = d.controls();
        k.firstMachineNumberEdit->setText(" 1");
        k.lastMachineNumberEdit->setText("x");
        for (QLineEdit* box : k.targetHostIpOctets) {
            box->setText("10");
        }
        k.okButton->click();
        // A count of one also proves that the cross-gateway dialog before it raised no message.
        ASSERT_EQ(prompter.messages.size(), 1u);
        EXPECT_EQ(Str(prompter.messages[0]), "机号输入只能为数字，请重新输入！");
        k.lastMachineNumberEdit->setText("5 ");
        k.okButton->click();
    });
    c().oldModelHostsButton->click();
    EXPECT_EQ(OnlySentHex(), "e1010005000a0a0a0a0a0a0a0a");
}

TEST_F(NetParamsTest, TheDialogsRenderInsideTheirClientArea) {
    CrossGatewaySettingsDialog crossGateway(prompter, FakeLookups(), protocol::ReaderNetSettings{},
                                            form.get());
    OldModelSettingsDialog oldModel(prompter, FakeLookups(), protocol::OldReaderNetSettings{},
                                    form.get());
    CrossGatewayTargetHostDialog crossGatewayHost(prompter, FakeLookups(), form.get());
    OldModelTargetHostDialog oldModelHost(prompter, FakeLookups(), form.get());
    for (QDialog* dialog : std::initializer_list<QDialog*>{&crossGateway, &oldModel,
                                                           &crossGatewayHost, &oldModelHost}) {
        dialog->show();
        QApplication::processEvents();
        for (QWidget* control : dialog->findChildren<QWidget*>()) {
            if (control->isWindow() || !control->isVisibleTo(dialog)) {
                continue;
            }
            // A control's position is relative to its parent, so one inside a group box is mapped
            // to the dialog before the comparison.
            const QRect inDialog(control->mapTo(dialog, QPoint(0, 0)), control->size());
            EXPECT_TRUE(dialog->rect().contains(inDialog))
                << Str(dialog->windowTitle()) << " " << Str(control->objectName());
        }
        // The class name comes with its namespace, which is stripped below to keep colons out of
        // the file name: t55::ui::OldModelSettingsDialog gives
        // t55console-OldModelSettingsDialog.png.
        QString name = QStringLiteral("/t55console-%1.png").arg(dialog->metaObject()->className());
        dialog->grab().toImage().save(QApplication::applicationDirPath() +
                                      name.replace(QStringLiteral("t55::ui::"), QString()));
        dialog->hide();
    }
}

}  // namespace
}  // namespace t55::ui
