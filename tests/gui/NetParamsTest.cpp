// The network-parameter actions of the main window with their dialogs, filled programmatically:
// CrossGatewaySettingsDialog and OldModelSettingsDialog from the selected row, CrossGatewayTargetHostDialog and OldModelTargetHostDialog empty; every datagram broadcast.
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
#include "ui/ReaderTableModel.h"
#include "ui/TargetHostRangeDialog.h"
#include "ui/MainWindow.h"
#include "ui/CrossGatewaySettingsDialog.h"
#include "ui/OldModelSettingsDialog.h"

namespace t55::ui {
namespace {

using t55::testing::RecordingEndpoint;
using t55::testing::RecordingPrompter;
using t55::testing::ShownRecordedWindow;

std::string Str(const QString& text) {
    return text.toStdString();
}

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
    l.localMac = [] { return std::optional<net::TMacBytes>({0x02, 0x00, 0x0A, 0x37, 0x00, 0x01}); };
    l.resolveMac = [](const net::TIpv4Octets& address) -> std::optional<net::TMacBytes> {
        if (address == net::TIpv4Octets{10, 55, 0, 1}) {
            return net::TMacBytes{0x02, 0x00, 0x0A, 0x37, 0xFF, 0xFE};
        }
        return std::nullopt;
    };
    l.gateways = [] { return std::vector<std::string>{"10.55.0.1", "0.0.0.0"}; };
    return l;
}

class NetParamsTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings::KeySettings keys = settings::DefaultKeySettings();
        keys.writeGuard = {0x13, 0x57, 0x9B, 0xDF};
        form = ShownRecordedWindow(log, prompter, &endpoint, keys, FakeLookups());
        log.sent.clear();
    }
    void TearDown() override { SetDialogRunner({}); }

    const MainWindowControls& c() const { return form->controls(); }

    void ListAndSelect(const char* report) {
        form->session().handleDatagram(FromHex(report));
        c().readerRows->select(c().readerRows->table().Size() - 1);
    }

    // Runs `fill` on the dialog the next action opens.
    template <class Dialog>
    void OnDialog(std::function<void(Dialog&)> fill) {
        SetDialogRunner([fill](QDialog& dialog) {
            auto* typed = dynamic_cast<Dialog*>(&dialog);
            EXPECT_NE(typed, nullptr) << "another dialog opened";
            if (typed != nullptr) {
                fill(*typed);
            }
            return dialog.result();
        });
    }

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
    std::unique_ptr<MainWindow> form;
};

TEST_F(NetParamsTest, WithoutASelectedRowNoDialogOpens) {
    bool opened = false;
    SetDialogRunner([&](QDialog&) {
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
        if (control != caption && !control->isWindow()) {
            before.emplace_back(control, control->geometry());
        }
    }
    const QPoint place = caption->pos();

    ListAndSelect(kOldReport);
    SetDialogRunner([](QDialog& dialog) {
        dialog.findChild<QPushButton*>("Button1")->click();  // OK, the settings unchanged
        return dialog.result();
    });
    c().changeSettingsButton->click();
    ASSERT_EQ(Str(caption->text()), Str(kNetParamsSentNotice));

    EXPECT_LE(caption->fontMetrics().horizontalAdvance(caption->text()), caption->width());
    EXPECT_EQ(caption->pos(), place);
    EXPECT_TRUE(row->rect().contains(caption->geometry())) << "cut off by its group box";
    EXPECT_EQ(row->children().last(), caption) << "drawn over the row's controls";
    for (const auto& [control, geometry] : before) {
        EXPECT_EQ(control->geometry(), geometry) << Str(control->objectName());
    }
    // The caption does not take the clicks meant for the row's controls.
    EXPECT_EQ(row->childAt(c().displayTextEdit->geometry().center()), c().displayTextEdit);
}

TEST_F(NetParamsTest, ACrossGatewayRowGoesThroughTheCrossGatewayDialogAndIsBroadcast) {
    ListAndSelect(kGatewayReport);
    const QString before = c().displayTextLabel->text();
    OnDialog<CrossGatewaySettingsDialog>([](CrossGatewaySettingsDialog& d) {
        const CrossGatewaySettingsControls& k = d.Controls();
        EXPECT_EQ(Str(k.Edit1->text()), "00258");
        EXPECT_EQ(Str(k.EditIp[0]->text()), "010");
        EXPECT_EQ(Str(k.EditIp[15]->text()), "001");
        EXPECT_TRUE(k.RadioButton5->isChecked());
        EXPECT_TRUE(k.RadioButton3->isChecked());
        EXPECT_TRUE(k.CheckBox1->isChecked());
        EXPECT_EQ(k.ComboBox2->currentIndex(), 1);
        EXPECT_EQ(k.ComboBox1->currentIndex(), 1);
        EXPECT_EQ(Str(k.Edit3->text()), "254-000-001-002");
        EXPECT_TRUE(k.Edit3->isReadOnly());
        k.Button1->click();  // unchanged
    });
    c().changeSettingsButton->click();
    EXPECT_EQ(OnlySentHex(),
              "f90a370007ffffff000a370064ffffffffffff0a370001ffffffffffff02010199fe000102"
              "3713579bdf");
    EXPECT_EQ(Str(c().displayTextLabel->text()), Str(kNetParamsSentNotice));
    EXPECT_NE(before, c().displayTextLabel->text());
}

TEST_F(NetParamsTest, CrossGatewayDialogRefusesUntilItsChecksPassAndCancelSendsNothing) {
    ListAndSelect(kGatewayReport);
    OnDialog<CrossGatewaySettingsDialog>([this](CrossGatewaySettingsDialog& d) {
        const CrossGatewaySettingsControls& k = d.Controls();
        k.EditIp[0]->setText("224");
        k.Button1->click();
        EXPECT_EQ(d.result(), 0);
        ASSERT_EQ(prompter.messages.size(), 1u);
        EXPECT_EQ(Str(prompter.messages[0]), "请指定一个介于1 和 223之间的数值");
        k.Button2->click();
    });
    const QString before = c().displayTextLabel->text();
    c().changeSettingsButton->click();
    EXPECT_TRUE(log.sent.empty());
    EXPECT_EQ(c().displayTextLabel->text(), before);
}

TEST_F(NetParamsTest, CrossGatewayDialogLookupsFillTheirBoxes) {
    CrossGatewaySettingsDialog d(prompter, FakeLookups(),
             protocol::FillReaderNetSettings(
                 core::ReaderRow{"00001", "010.055.000.007", "255.255.000.000", "39169", "0",
                                 "010.055.000.001", "00-00-00-00-00-00", "010.055.000.100",
                                 "00-00-00-00-00-00", "0", "001-002-003-004", "00:00:00"}),
             form.get());
    const CrossGatewaySettingsControls& k = d.Controls();
    k.Button4->click();
    EXPECT_EQ(Str(k.EditIp[8]->text() + "." + k.EditIp[11]->text()), "10.1");
    k.Button5->click();
    EXPECT_EQ(Str(k.EditMac[0]->text() + k.EditMac[2]->text() + k.EditMac[5]->text()), "020A01");
    k.Button6->click();
    EXPECT_EQ(Str(k.EditMac[10]->text() + k.EditMac[11]->text()), "FFFE");
    k.EditIp[12]->setText("9");
    k.Button6->click();
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(Str(prompter.messages[0]), "该主机不在线！");
    k.Button3->click();
    ASSERT_EQ(prompter.messages.size(), 3u);
    EXPECT_EQ(Str(prompter.messages[1]), "电脑查找到的第1个网关IP：10.55.0.1");
    EXPECT_EQ(Str(prompter.messages[2]), "电脑查找到的第2个网关IP：0.0.0.0");
    k.Button7->click();
    EXPECT_EQ(Str(k.EditIp[8]->text()), "255");
    EXPECT_EQ(Str(k.EditMac[5]->text()), "FF");
    // Locked after Button7: the FF boxes pass and are sent as FF.
    k.RadioButton6->setChecked(true);
    k.Button1->click();
    ASSERT_TRUE(d.Result().has_value());
    EXPECT_EQ(d.Result()->hostMac, (protocol::MacTexts{"FF", "FF", "FF", "FF", "FF", "FF"}));
    EXPECT_FALSE(d.Result()->hostMacAuto);
}

TEST_F(NetParamsTest, AnOldRowGoesThroughTheOldModelDialogWithBeepTicked) {
    ListAndSelect(kOldReport);
    OnDialog<OldModelSettingsDialog>([](OldModelSettingsDialog& d) {
        const OldModelSettingsControls& k = d.Controls();
        EXPECT_TRUE(k.CheckBox1->isChecked());
        EXPECT_EQ(Str(k.Edit14->text()), "39169");
        EXPECT_TRUE(k.Edit14->isReadOnly());
        k.Button1->click();
    });
    c().changeSettingsButton->click();
    EXPECT_EQ(OnlySentHex(), "f00a000007ffffff00c0a8016405000102030401");
    EXPECT_EQ(Str(c().displayTextLabel->text()), Str(kNetParamsSentNotice));
}

TEST_F(NetParamsTest, BatchDialogsStartEmptyAndBroadcastTheirRange) {
    c().broadcastBox->setChecked(false);  // the broadcast box plays no part
    OnDialog<CrossGatewayTargetHostDialog>([](CrossGatewayTargetHostDialog& d) {
        const TargetHostRangeControls& k = d.Controls();
        EXPECT_TRUE(k.RadioButton2->isChecked());
        EXPECT_TRUE(k.Edit1->text().isEmpty());
        k.RadioButton1->setChecked(true);
        k.Edit1->setText("abc");  // not looked at for every reader
        k.Button3->click();
        k.RadioButton6->setChecked(true);
        k.Button4->click();
        k.Button2->click();
    });
    c().crossGatewayHostsButton->click();
    EXPECT_EQ(OnlySentHex(), "e80000ffff0a3700010a37000102000a3700010013579bdf");
    EXPECT_EQ(Str(c().displayTextLabel->text()), Str(kTargetHostSentNotice));

    log.sent.clear();
    OnDialog<OldModelTargetHostDialog>([this](OldModelTargetHostDialog& d) {
        const TargetHostRangeControls& k = d.Controls();
        k.Edit1->setText(" 1");
        k.Edit2->setText("x");
        for (QLineEdit* box : k.host) {
            box->setText("10");
        }
        k.Button2->click();
        ASSERT_EQ(prompter.messages.size(), 1u);
        EXPECT_EQ(Str(prompter.messages[0]), "机号输入只能为数字，请重新输入！");
        k.Edit2->setText("5 ");
        k.Button2->click();
    });
    c().oldModelHostsButton->click();
    EXPECT_EQ(OnlySentHex(), "e1010005000a0a0a0a0a0a0a0a");
}

TEST_F(NetParamsTest, TheDialogsRenderInsideTheirClientArea) {
    CrossGatewaySettingsDialog two(prompter, FakeLookups(), protocol::ReaderNetSettings{}, form.get());
    OldModelSettingsDialog five(prompter, FakeLookups(), protocol::OldReaderNetSettings{}, form.get());
    CrossGatewayTargetHostDialog three(prompter, FakeLookups(), form.get());
    OldModelTargetHostDialog six(prompter, FakeLookups(), form.get());
    for (QDialog* dialog : std::initializer_list<QDialog*>{&two, &five, &three, &six}) {
        dialog->show();
        QApplication::processEvents();
        for (QWidget* control : dialog->findChildren<QWidget*>()) {
            if (control->isWindow() || !control->isVisibleTo(dialog)) {
                continue;
            }
            const QRect inDialog(control->mapTo(dialog, QPoint(0, 0)), control->size());
            EXPECT_TRUE(dialog->rect().contains(inDialog))
                << Str(dialog->windowTitle()) << " " << Str(control->objectName());
        }
        QString name =
            QStringLiteral("/t55console-%1.png").arg(dialog->metaObject()->className());
        dialog->grab().toImage().save(QApplication::applicationDirPath() +
                                      name.replace(QStringLiteral("t55::ui::"), QString()));
        dialog->hide();
    }
}

}  // namespace
}  // namespace t55::ui
