// The main window's reader list: reports received, the operator's clicks on rows, the list
// buttons, and the two search buttons, over a recording endpoint and prompter.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTest>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GuiDoubles.h"
#include "core/ReaderTable.h"
#include "sim/ReaderDiscovery.h"
#include "ui/MainWindow.h"

namespace t55::ui {
namespace {

using t55::testing::RecordingEndpoint;
using t55::testing::RecordingPrompter;
using t55::testing::ShownRecordedWindow;
using Bytes = std::vector<std::uint8_t>;
namespace column = core::column;

// What an older reader says of itself (0xF1), as the readers of these tests are set.
sim::VirtualReader ReaderParams() {
    // The port, gateway and search fields are left as the type sets them; the list shows no
    // gateway for this model.
    sim::VirtualReader r;
    r.model = sim::ReaderModel::Old;
    r.address = {192, 168, 1, 218};
    r.mask = {255, 255, 255, 0};
    r.targetHost = {192, 168, 1, 100};
    r.machineNo = 1;
    r.serial = {1, 2, 3, 4};
    return r;
}

// What a cross-gateway reader says of itself (0xF2).
sim::VirtualReader GatewayParams() {
    // Keeps the mask, target host and machine number of the older reader. The tests put their own
    // serial over the one set below, because the serial decides which row a report belongs to.
    sim::VirtualReader r = ReaderParams();
    r.model = sim::ReaderModel::CrossGateway;
    r.port = 39169;
    r.gateway = {192, 168, 1, 1};
    r.gatewayMac = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    r.targetHostMac = {0xF0, 0x0D, 0xBE, 0xEF, 0x00, 0x07};
    r.searchFlags = 3;
    r.paramBits = 129;
    r.serial = {12, 200, 3, 255};
    return r;
}

// Gives the datagram as the reader itself would send it, so the tests pass through the window's
// own decoding and not through ready-made rows.
Bytes Encode(const sim::VirtualReader& reader) {
    return sim::EncodeOwnReport(reader);
}

// The same last number gives the same serial and so the same reader; calling it again with another
// machine number makes a changed report of that reader.
sim::VirtualReader Gateway(std::uint8_t last, std::uint16_t machine) {
    sim::VirtualReader r = GatewayParams();
    r.address = {10, 0, 0, last};
    r.machineNo = machine;
    r.serial = {0, 0, 0, last};
    return r;
}

// Looks at the list from two sides, the reader table in the window and the view with its model and
// selection, so that a test can tell when they disagree. Input comes as datagrams and as real
// mouse clicks.
class ReaderListTest : public ::testing::Test {
protected:
    void SetUp() override {
        form = ShownRecordedWindow(log, prompter, &endpoint);
        ASSERT_FALSE(form->startupFailed());
        // Belongs to the window; the pointer is good only as long as the form is.
        view = form->controls().readerView;
    }

    // Handed straight to the session, past the recording endpoint, and handled before the call
    // returns, so the rows can be checked at once.
    void Receive(const Bytes& datagram) { form->session().handleDatagram(datagram); }

    // Three readers: an older one (serial 001-002-003-004), then two cross-gateway ones.
    void ReceiveThreeReaders() {
        Receive(Encode(ReaderParams()));
        Receive(Encode(Gateway(2, 2)));
        Receive(Encode(Gateway(3, 3)));
    }

    QString Text(int row, std::size_t col) const {
        // Read through the model, as the view reads it, so the texts are those shown on the
        // screen.
        return view->model()->data(view->model()->index(row, static_cast<int>(col))).toString();
    }
    std::vector<std::string> Serials() const {
        // From the top row down: comparing the whole result checks the order and the number of
        // rows as well as the readers.
        std::vector<std::string> serials;
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            serials.push_back(Text(row, column::kSerial).toStdString());
        }
        return serials;
    }
    // The operator's click on a row.
    void Click(int row) {
        // The rectangle is in the viewport's coordinates, which is why the click goes to the
        // viewport and not to the view.
        const QRect cell = view->visualRect(view->model()->index(row, 1));
        // A row scrolled out of sight cannot be clicked. The failure leaves only this helper; the
        // calling test goes on.
        ASSERT_TRUE(view->viewport()->rect().contains(cell.center())) << "row " << row;
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    }
    std::optional<std::string> SelectedSerial() const {
        // The table's own idea of the selection, which is what the delete button works from; null
        // means that nothing is selected.
        const core::ReaderRow* row = form->readers().Selected();
        if (row == nullptr) {
            return std::nullopt;
        }
        // Returns a copy of the text, so the result stays valid when a later report moves or
        // replaces the row.
        return (*row)[column::kSerial];
    }
    // The highlighted rows by number. The tests compare them with SelectedSerial, since a row that
    // moves has to take its highlight along.
    std::vector<int> ViewSelection() const {
        std::vector<int> rows;
        for (const QModelIndex& index : view->selectionModel()->selectedRows()) {
            rows.push_back(index.row());
        }
        return rows;
    }

    RecordingEndpoint::Log log;
    RecordingPrompter prompter;
    RecordingEndpoint* endpoint = nullptr;
    std::unique_ptr<MainWindow> form;
    QTableView* view = nullptr;
};

TEST_F(ReaderListTest, AReaderThatReportsAgainMovesToTheEndWithItsNewTexts) {
    ReceiveThreeReaders();
    // Fatal, because the row numbers used below depend on this order.
    ASSERT_EQ(Serials(),
              (std::vector<std::string>{"001-002-003-004", "000-000-000-002", "000-000-000-003"}));
    EXPECT_TRUE(Text(0, column::kGatewayIp).isEmpty()) << "an older reader has no gateway";
    EXPECT_EQ(Text(1, column::kGatewayIp), "192.168.001.001");

    // The first reader again, now a cross-gateway model at another address.
    sim::VirtualReader again = GatewayParams();
    // New address, machine number and model, but the serial of the first reader: that alone makes
    // it the same row.
    again.address = {10, 0, 0, 7};
    again.machineNo = 5;
    again.serial = {1, 2, 3, 4};
    Receive(Encode(again));

    EXPECT_EQ(Serials(),
              (std::vector<std::string>{"000-000-000-002", "000-000-000-003", "001-002-003-004"}));
    // The first eleven columns from the left. Machine numbers are filled to five digits and each
    // part of an address or serial to three, while port, parameter bits and search flags stay
    // plain numbers.
    const std::vector<QString> expected{"00005",
                                        "010.000.000.007",
                                        "255.255.255.000",
                                        "39169",
                                        "129",
                                        "192.168.001.001",
                                        "00-1A-2B-3C-4D-5E",
                                        "192.168.001.100",
                                        "F0-0D-BE-EF-00-07",
                                        "3",
                                        "001-002-003-004"};
    for (std::size_t col = 0; col < expected.size(); ++col) {
        EXPECT_EQ(Text(2, col), expected[col]) << "column " << col;
    }
    const QString time = Text(2, column::kTime);
    // The time of arrival cannot be known in advance, so only its shape is checked: eight
    // characters with colons at positions 2 and 5, as in 12:34:56.
    EXPECT_EQ(time.size(), 8) << time.toStdString();
    EXPECT_EQ(time.mid(2, 1) + time.mid(5, 1), "::") << time.toStdString();

    EXPECT_EQ(form->readers().Size(), 3u);
    // The header keeps its own count from the model's insert and remove signals; a change made
    // without them would leave this number wrong although the model's row count is right.
    EXPECT_EQ(view->verticalHeader()->count(), 3) << "the view was told of every change";
    EXPECT_TRUE(log.sent.empty()) << "reports are not answered";
    EXPECT_TRUE(prompter.messages.empty());
}

TEST_F(ReaderListTest, TheClickedRowIsSelectedUntilItIsReplaced) {
    ReceiveThreeReaders();
    Click(1);
    EXPECT_EQ(SelectedSerial(), "000-000-000-002");
    EXPECT_EQ(ViewSelection(), std::vector<int>{1});

    // Another reader reports again: the selection stays on the same reader, one row up.
    Receive(Encode(ReaderParams()));
    // The reader above left row 0 for the end, so the selected one went from row 1 to row 0.
    // Keeping the row number instead would have selected reader 3.
    EXPECT_EQ(SelectedSerial(), "000-000-000-002");
    EXPECT_EQ(ViewSelection(), std::vector<int>{0});

    // The selected reader reports again: nothing is selected, in the table or on the screen.
    Receive(Encode(Gateway(2, 9)));
    // A repeated report removes the old row and adds a new one, and the selection goes with the
    // old row.
    EXPECT_EQ(SelectedSerial(), std::nullopt);
    EXPECT_TRUE(ViewSelection().empty());
    EXPECT_EQ(Serials().back(), "000-000-000-002");
}

TEST_F(ReaderListTest, DeleteSelectedAsksFirstAndNeedsASelection) {
    ReceiveThreeReaders();
    QPushButton* button10 = form->controls().deleteSelectedButton;

    // Nothing is selected yet: the operator gets a message, and no question is asked.
    QTest::mouseClick(button10, Qt::LeftButton);
    EXPECT_EQ(prompter.messages, std::vector<QString>{"请先选择需要删除的行"});
    EXPECT_TRUE(prompter.confirmations.empty());
    EXPECT_EQ(form->readers().Size(), 3u);

    Click(1);
    prompter.answers = {false};
    QTest::mouseClick(button10, Qt::LeftButton);
    // The prompter records title and question as one text with a bar between them.
    EXPECT_EQ(prompter.confirmations, std::vector<QString>{"警告|是否删除有记录?"});
    EXPECT_EQ(Serials().size(), 3u) << "No keeps the row";
    EXPECT_EQ(SelectedSerial(), "000-000-000-002");

    // No second click on the row: the selection outlived the No, so the button asks about the same
    // reader again.
    prompter.answers = {true};
    QTest::mouseClick(button10, Qt::LeftButton);
    EXPECT_EQ(prompter.confirmations.size(), 2u);
    EXPECT_EQ(Serials(), (std::vector<std::string>{"001-002-003-004", "000-000-000-003"}));
    EXPECT_EQ(SelectedSerial(), std::nullopt);
    EXPECT_TRUE(ViewSelection().empty());
    EXPECT_EQ(view->verticalHeader()->count(), 2);
    // Still the one message from the click without a selection; neither later round added another.
    EXPECT_EQ(prompter.messages.size(), 1u);
    EXPECT_TRUE(prompter.errors.empty());
}

TEST_F(ReaderListTest, ARowReplacedWhileTheQuestionIsOpenIsNotDeletedNorAnyOther) {
    // Reports keep arriving while the confirmation box waits for the operator.
    ReceiveThreeReaders();
    Click(1);
    prompter.answers = {true};
    // Runs while the question is open: reader 2 reports with machine number 8 and moves to the
    // end. Row 1 is then reader 3, so deleting by the row number noted before the question would
    // remove the wrong one.
    prompter.whileShown = [this] { Receive(Encode(Gateway(2, 8))); };
    QTest::mouseClick(form->controls().deleteSelectedButton, Qt::LeftButton);
    EXPECT_EQ(prompter.confirmations.size(), 1u);
    // The Yes deletes nothing, because the row that was asked about no longer exists.
    EXPECT_EQ(Serials(),
              (std::vector<std::string>{"001-002-003-004", "000-000-000-003", "000-000-000-002"}));
    EXPECT_EQ(Text(2, column::kMachineNo), "00008");
}

TEST_F(ReaderListTest, ClearListEmptiesAtOnceAndTheNextReportIsTheOnlyRow) {
    ReceiveThreeReaders();
    // A row is selected first, so that clearing has a selection to drop as well.
    Click(0);
    QTest::mouseClick(form->controls().clearListButton, Qt::LeftButton);
    EXPECT_TRUE(form->readers().Empty());
    EXPECT_EQ(view->model()->rowCount(), 0);
    EXPECT_EQ(SelectedSerial(), std::nullopt);
    EXPECT_TRUE(prompter.confirmations.empty()) << "clearing asks nothing";
    EXPECT_TRUE(prompter.messages.empty());

    // This serial was in the list before it was cleared; it must come in as a new row with nothing
    // left of the old one.
    Receive(Encode(Gateway(2, 2)));
    EXPECT_EQ(Serials(), std::vector<std::string>{"000-000-000-002"});
}

TEST_F(ReaderListTest, SearchButtonsBroadcastTheirOneByteWhateverTheAddressingLineSays) {
    const MainWindowControls& c = form->controls();
    // Nothing of the addressing line is read or checked: not even a broken octet stops a search.
    c.broadcastBox->setChecked(false);
    // Three ways for the line to be wrong for an ordinary command: another address, an octet that
    // is no number and an empty machine number.
    c.destinationOctets[0]->setText("10");
    c.destinationOctets[2]->setText("x");
    c.machineNumberEdit->setText("");
    struct Case {
        const char* what;
        QPushButton* button;
        std::uint8_t code;
    };
    for (const Case& test :
         {Case{"search", c.searchButton, 0xA5}, Case{"gateway", c.gatewaySearchButton, 0xA6}}) {
        SCOPED_TRACE(test.what);
        log.sent.clear();
        QTest::mouseClick(test.button, Qt::LeftButton);
        ASSERT_EQ(log.sent.size(), 1u);
        EXPECT_EQ(log.sent[0].address, "255.255.255.255");
        EXPECT_EQ(log.sent[0].port, 39169);
        // The whole datagram is the single code byte: no machine number and no guard follow it.
        EXPECT_EQ(log.sent[0].bytes, Bytes{test.code});
    }
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_TRUE(prompter.errors.empty());
    // The broken texts are left as typed, neither corrected nor emptied.
    EXPECT_EQ(c.destinationOctets[2]->text(), "x");
    EXPECT_EQ(c.machineNumberEdit->text(), "");
}

TEST_F(ReaderListTest, ARefusedSearchGoesToTheErrorDisplay) {
    // The endpoint now fails each send; the window has to turn that into an error text and carry
    // on.
    endpoint->refuseSends = true;
    for (QPushButton* button :
         {form->controls().searchButton, form->controls().gatewaySearchButton}) {
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // One error for each click, so the second button is not blocked by the failure of the first.
    EXPECT_EQ(prompter.errors,
              (std::vector<QString>{"Network unreachable", "Network unreachable"}));
    // A refused send is not recorded, so an empty log agrees with the two errors.
    EXPECT_TRUE(log.sent.empty());
    EXPECT_TRUE(form->isVisible());
}

TEST_F(ReaderListTest, OpeningAtStartClearsTheListAndShowingAgainDoesNot) {
    ReceiveThreeReaders();
    form->hide();
    form->show();
    // Lets any work that the second showing may have queued run before the rows are counted.
    QApplication::processEvents();
    EXPECT_EQ(form->readers().Size(), 3u) << "only the first showing is the window's start";
    // Called directly, the start does empty the list, which shows that the rows survived above
    // because showing again did not run it.
    form->openEndpointAtStart();
    EXPECT_TRUE(form->readers().Empty());
    EXPECT_EQ(view->model()->rowCount(), 0);
}

TEST_F(ReaderListTest, ABurstOfThousandsOfReadersIsListedInArrivalOrder) {
    // A site where every reader answers one search at once.
    constexpr int kReaders = 3000;
    // Each report also looks for an earlier row of the same serial, so the list is searched while
    // it grows to 3000 rows.
    for (int i = 0; i < kReaders; ++i) {
        sim::VirtualReader r = GatewayParams();
        r.machineNo = static_cast<std::uint16_t>(i);
        // The number is split over the last two parts of the serial, since one byte holds only 256
        // values: 2999 is 11 * 256 + 183, the 011-183 expected below.
        r.serial = {0, 0, static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i & 0xFF)};
        Receive(Encode(r));
    }
    QApplication::processEvents();
    // Fatal, as the checks below read rows near the end of the list.
    ASSERT_EQ(form->readers().Size(), static_cast<std::size_t>(kReaders));
    EXPECT_EQ(view->model()->rowCount(), kReaders);
    EXPECT_EQ(view->verticalHeader()->count(), kReaders);
    EXPECT_EQ(Text(0, column::kSerial), "000-000-000-000");
    EXPECT_EQ(Text(1234, column::kMachineNo), "01234");
    EXPECT_EQ(Text(kReaders - 1, column::kSerial), "000-000-011-183");

    // The first reader once more: still 3000 rows, the first now last.
    sim::VirtualReader first = GatewayParams();
    // Serial zero is the reader from the first turn of the loop; the new machine number tells its
    // new row from the old one.
    first.machineNo = 77;
    first.serial = {0, 0, 0, 0};
    Receive(Encode(first));
    EXPECT_EQ(view->verticalHeader()->count(), kReaders);
    // Reader 1 has moved up to the top, so the old row was removed and not just left without its
    // place.
    EXPECT_EQ(Text(0, column::kSerial), "000-000-000-001");
    EXPECT_EQ(Text(kReaders - 1, column::kMachineNo), "00077");
}

TEST_F(ReaderListTest, RendersTheListWithAFewReaders) {
    // Left beside the test program, so the list can be looked at without a display.
    ReceiveThreeReaders();
    // Long values on purpose: a machine number of five digits and parameter bits of three, to try
    // the width of the columns.
    sim::VirtualReader other = Gateway(4, 65535);
    other.gateway = {10, 0, 0, 254};
    other.searchFlags = 0;
    other.paramBits = 255;
    Receive(Encode(other));
    // One row is selected, so the picture shows the highlight too.
    Click(2);
    QApplication::processEvents();
    const QImage image = form->grab().toImage();
    const QString path = QApplication::applicationDirPath() + "/t55console-reader-list.png";
    ASSERT_TRUE(image.save(path)) << path.toStdString();

    // Rows stay one line high, and every cell has room for its whole text (the text and the
    // cell's margins as the list draws them).
    EXPECT_LT(view->rowHeight(0), 2 * view->fontMetrics().height());
    // Goes through the cells one by one, because the widths must fit the longest text of a column,
    // whichever row holds it.
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        for (int col = 0; col < view->model()->columnCount(); ++col) {
            const QModelIndex index = view->model()->index(row, col);
            // Filled in by hand with the view's own font, metrics and widget, since the delegate
            // measures the text with what the option gives it.
            QStyleOptionViewItem option;
            option.initFrom(view->viewport());
            option.font = view->font();
            option.fontMetrics = view->fontMetrics();
            option.rect = view->visualRect(index);
            option.widget = view;
            // The delegate's size hint covers the text and its margins; a column narrower than
            // that would cut the text short on the screen.
            EXPECT_LE(view->itemDelegateForIndex(index)->sizeHint(option, index).width(),
                      view->columnWidth(col))
                << Text(row, static_cast<std::size_t>(col)).toStdString() << " in column " << col;
        }
    }
}

}  // namespace
}  // namespace t55::ui
