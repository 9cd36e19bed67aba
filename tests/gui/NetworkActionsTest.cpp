// The network-parameter actions without the main window: which dialog a reader row opens, what
// goes out when it is confirmed, and the notice after it; nothing when it is cancelled, when no
// row is chosen, or when the datagram could not go out.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QWidget>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "GuiDoubles.h"
#include "core/HexText.h"
#include "core/ReaderTable.h"
#include "ui/CrossGatewaySettingsDialog.h"
#include "ui/CrossGatewayTargetHostDialog.h"
#include "ui/Facilities.h"
#include "ui/NetworkActions.h"
#include "ui/OldModelSettingsDialog.h"
#include "ui/OldModelTargetHostDialog.h"

namespace t55::ui {
namespace {

using t55::testing::RecordingPrompter;
using t55::testing::Str;

// A cross-gateway reader's own report and an old reader's, as the reader list gets them.
const char* kGatewayReport =
    "f2 0a370007 ffffff00 0199 0201 0a370001 001a2b3c4d5e 0a370064 a1b2c3d4e5f6 03 0d fe000102";
const char* kOldReport = "f1 0a000007 ffffff00 c0a80164 0500 01020304";

// Keeps the rows the receive path gives it in a reader table.
class ListingView final : public session::ReceiveView {
public:
    core::ReaderTable readers;
    std::string machineText() const override { return "0"; }
    void showReport(const std::string&) override {}
    void showCardNumber(const std::string&) override {}
    void showBlockData(const std::string&) override {}
    void showCardStatus(const std::string&) override {}
    void showClock(const std::array<std::string, 6>&) override {}
    void addOrReplaceReader(const core::ReaderRow& row) override { readers.AddOrReplace(row); }
    void openMessage(const std::string&, std::function<void()> closed) override { closed(); }
};

class NetworkActionsTest : public t55::testing::RecordedSessionTest<ListingView> {
protected:
    void SetUp() override {
        RecordedSessionTest::SetUp();
        actions = std::make_unique<NetworkActions>(
            owner, prompter, t55::testing::NoHostLookups(),
            std::array<std::uint8_t, 4>{0x13, 0x57, 0x9B, 0xDF},
            [this](std::span<const std::uint8_t> bytes) {
                if (refuse) {
                    throw std::runtime_error("Network unreachable");
                }
                sent.emplace_back(bytes.begin(), bytes.end());
            });
        notices = std::make_unique<QSignalSpy>(actions.get(), &NetworkActions::noticeSent);
    }
    void TearDown() override { setDialogRunner({}); }

    void List(const char* report) {
        std::string hex(report);
        std::erase(hex, ' ');
        session->handleDatagram(core::ParseHexPairs(hex).value());
        view.readers.Select(view.readers.Size() - 1);
    }
    // Runs every dialog with `answer`, after noting which one it was.
    void Answer(std::function<int(QDialog&)> answer) {
        setDialogRunner([this, answer](QDialog& dialog) {
            opened.push_back(dialog.objectName().toStdString());
            return answer(dialog);
        });
    }
    static int Confirm(QDialog& dialog) {
        if (auto* batch = dynamic_cast<TargetHostRangeDialog*>(&dialog)) {
            batch->controls().allReadersRadioButton->setChecked(true);
            const char* octets[] = {"10", "55", "0", "1"};
            for (std::size_t i = 0; i < 4; ++i) {
                batch->controls().targetHostIpOctets[i]->setText(QString::fromLatin1(octets[i]));
            }
            batch->controls().okButton->click();
        } else {
            dialog.findChild<QPushButton*>("Button1")->click();  // OK, the row's values
        }
        return dialog.result();
    }

    QWidget owner;
    RecordingPrompter prompter;
    std::unique_ptr<NetworkActions> actions;
    std::unique_ptr<QSignalSpy> notices;
    std::vector<std::vector<std::uint8_t>> sent;
    std::vector<std::string> opened;
    bool refuse = false;
};

TEST_F(NetworkActionsTest, EachActionOpensItsDialogAndBroadcastsWhatItConfirms) {
    NetworkActions* const a = actions.get();
    const auto change = [this, a] { a->changeReaderSettings(view.readers); };
    struct Run {
        const char* what;
        const char* report;
        std::function<void()> run;
        const char* dialog;
        std::uint8_t code;
        QString notice;
    };
    const std::vector<Run> runs{
        {"a cross-gateway row", kGatewayReport, change, "Form2", 0xF9, kNetParamsSentNotice},
        {"an old row", kOldReport, change, "Form5", 0xF0, kNetParamsSentNotice},
        {"cross-gateway hosts", nullptr, [a] { a->setCrossGatewayTargetHosts(); }, "Form3", 0xE8,
         kTargetHostSentNotice},
        {"old-model hosts", nullptr, [a] { a->setOldModelTargetHosts(); }, "Form6", 0xE1,
         kTargetHostSentNotice},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.what);
        if (run.report != nullptr) {
            List(run.report);
        }
        // Cancelled: the dialog opened, nothing went out, nothing is told.
        opened.clear();
        sent.clear();
        notices->clear();
        Answer([](QDialog&) { return int(QDialog::Rejected); });
        run.run();
        EXPECT_EQ(opened, std::vector<std::string>{run.dialog});
        EXPECT_TRUE(sent.empty());
        EXPECT_EQ(notices->count(), 0);

        // Confirmed: one datagram of its code, then the notice.
        opened.clear();
        Answer(Confirm);
        run.run();
        EXPECT_EQ(opened, std::vector<std::string>{run.dialog});
        ASSERT_EQ(sent.size(), 1U);
        ASSERT_FALSE(sent[0].empty());
        EXPECT_EQ(sent[0][0], run.code);
        ASSERT_EQ(notices->count(), 1);
        EXPECT_EQ(Str(notices->at(0).at(0).toString()), Str(run.notice));

        // A datagram that could not go out is told by the send, and no notice follows.
        sent.clear();
        notices->clear();
        refuse = true;
        EXPECT_THROW(run.run(), std::runtime_error);
        refuse = false;
        EXPECT_EQ(notices->count(), 0);
    }
    EXPECT_TRUE(prompter.messages.empty()) << Str(prompter.messages.front());
}

TEST_F(NetworkActionsTest, WithoutAChosenRowOnlyTheMessageShows) {
    List(kGatewayReport);
    view.readers.Select(std::nullopt);
    Answer(Confirm);
    actions->changeReaderSettings(view.readers);
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(notices->count(), 0);
    ASSERT_EQ(prompter.messages.size(), 1U);
    EXPECT_EQ(Str(prompter.messages[0]), "请先选择需要更改的行");
}

}  // namespace
}  // namespace t55::ui
