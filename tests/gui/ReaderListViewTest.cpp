// The reader list as a view: sorting by a heading and filtering leave the reader table's order and
// its selected row as they are, a double-click or the context menu aims the addressing line at a
// reader, and the rows are copied and exported as the command-line search prints them.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GuiDoubles.h"
#include "core/ReaderTable.h"
#include "sim/ReaderDiscovery.h"
#include "ui/Facilities.h"
#include "ui/MainWindow.h"
#include "ui/ReaderListView.h"
#include "ui/ReaderTableModel.h"

namespace t55::ui {
namespace {

using t55::testing::RecordingEndpoint;
using t55::testing::RecordingPrompter;
using t55::testing::ShownRecordedWindow;
using t55::testing::Str;
namespace column = core::column;

// A cross-gateway reader at 10.0.<third>.<last> with its own machine number, port and serial.
sim::VirtualReader Reader(std::uint8_t third, std::uint8_t last, std::uint16_t machine,
                          std::uint16_t port) {
    sim::VirtualReader r;
    r.model = sim::ReaderModel::CrossGateway;
    r.address = {10, 0, third, last};
    r.mask = {255, 255, 0, 0};
    r.gateway = {172, 16, 0, 1};
    r.targetHost = {172, 16, 0, 100};
    r.port = port;
    r.machineNo = machine;
    r.serial = {0, 0, third, last};
    return r;
}

// Every test starts from a shown window with four readers in it. The helpers keep two numberings
// apart: Cell, ShownColumn and the clicks count rows as the view shows them, while TableSerials
// and SelectedSerial ask the reader table itself.
class ReaderListViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        form = ShownRecordedWindow(log, prompter, &endpoint);
        // A fatal failure in SetUp makes gtest skip the test body, so no test goes on with a
        // window that did not start.
        ASSERT_FALSE(form->startupFailed());
        view = form->controls().readerView;
        // A dialog no test step expects would wait for a click that never comes.
        setDialogRunner([](QDialog& dialog) {
            // Rejected lets the code that opened the dialog carry on as if the operator had
            // cancelled, so the test ends with a recorded failure instead of hanging.
            ADD_FAILURE() << "unexpected dialog " << Str(dialog.windowTitle());
            return static_cast<int>(QDialog::Rejected);
        });
        // Arrival order differs from every sorted order the tests ask for.
        Receive(Reader(0, 20, 7, 8000));
        Receive(Reader(1, 3, 65535, 39169));
        Receive(Reader(0, 9, 120, 900));
        Receive(Reader(2, 100, 0, 10000));
    }
    // The runner outlives a single test, and one test installs a lambda that refers to its own
    // local variables. Emptying it here drops that reference before the window is destroyed.
    void TearDown() override { setDialogRunner({}); }

    // The report goes to the session as an encoded datagram, so a row gets into the table through
    // the session's own handling and not by a direct insert.
    void Receive(const sim::VirtualReader& reader) {
        form->session().handleDatagram(sim::EncodeOwnReport(reader));
    }
    // The index comes from the model the view is using, so viewRow counts rows after sorting and
    // filtering.
    QString Cell(int viewRow, std::size_t col) const {
        return view->model()->index(viewRow, static_cast<int>(col)).data().toString();
    }
    std::vector<std::string> ShownColumn(std::size_t col) const {
        std::vector<std::string> texts;
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            texts.push_back(Str(Cell(row, col)));
        }
        return texts;
    }
    std::vector<std::string> TableSerials() const {
        std::vector<std::string> serials;
        for (std::size_t i = 0; i < form->readers().Size(); ++i) {
            serials.push_back(form->readers().Row(i)[column::kSerial]);
        }
        return serials;
    }
    // The serial is copied out of the row, so the result stays usable after the table has changed
    // or dropped that row.
    std::optional<std::string> SelectedSerial() const {
        const core::ReaderRow* row = form->readers().Selected();
        return row == nullptr ? std::nullopt : std::optional(std::string((*row)[column::kSerial]));
    }
    // visualRect answers in viewport coordinates, which is also what the mouse events sent to the
    // viewport expect. Any column would do to hit the row; column 1 is used.
    QPoint CellCentre(int viewRow) const {
        return view->visualRect(view->model()->index(viewRow, 1)).center();
    }
    void Click(int viewRow) {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, CellCentre(viewRow));
    }
    void DoubleClick(int viewRow) {
        // A double-click is a press, a release and a double-click event, as a mouse gives them.
        Click(viewRow);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, CellCentre(viewRow));
    }
    // The click lands in the middle of the section, away from its edges, where a header takes a
    // press as the start of a resize. The section's viewport position already allows for
    // horizontal scrolling.
    void ClickHeading(std::size_t col) {
        QHeaderView* header = view->horizontalHeader();
        const int x = header->sectionViewportPosition(static_cast<int>(col)) +
                      header->sectionSize(static_cast<int>(col)) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(x, header->height() / 2));
    }
    void Filter(const QString& text) { form->statusLine().filterEdit()->setText(text); }
    // The menu is asked for by view row and searched by caption, without being popped up. A
    // caption that is not there is recorded as a failure and gives null.
    QAction* MenuEntry(int viewRow, const char* caption) {
        for (QAction* action : form->readerList().contextMenuFor(viewRow)->actions()) {
            if (Str(action->text()) == caption) {
                return action;
            }
        }
        ADD_FAILURE() << "no entry " << caption;
        return nullptr;
    }
    // Six texts in a fixed order: the four octets, the machine number, then broadcast (广播) or
    // unicast (单播). One comparison thus covers the whole addressing line.
    std::vector<QString> Addressing() const {
        const MainWindowControls& c = form->controls();
        return {c.destinationOctets[0]->text(), c.destinationOctets[1]->text(),
                c.destinationOctets[2]->text(), c.destinationOctets[3]->text(),
                c.machineNumberEdit->text(),    c.broadcastBox->isChecked() ? "广播" : "单播"};
    }

    // Members are destroyed in reverse order, so the window goes before the log and the prompter
    // it was given. The two raw pointers own nothing.
    RecordingEndpoint::Log log;
    RecordingPrompter prompter;
    RecordingEndpoint* endpoint = nullptr;
    std::unique_ptr<MainWindow> form;
    QTableView* view = nullptr;
};

// The index here is the table row. By port the rows sort as 2, 0, 3, 1, by machine number as 3, 0,
// 2, 1, and by address or serial as 2, 0, 1, 3.
const std::vector<std::string> kArrival{"000-000-000-020", "000-000-001-003", "000-000-000-009",
                                        "000-000-002-100"};

TEST_F(ReaderListViewTest, AHeadingSortsByValueAgainReversesAndTheTableKeepsArrivalOrder) {
    EXPECT_EQ(ShownColumn(column::kSerial), kArrival) << "unsorted until a heading is clicked";
    struct Case {
        std::size_t col;
        std::vector<std::string> ascending;
    };
    // These texts are padded to a fixed width, so text order and value order agree here. Unequal
    // widths are tried on the comparison itself in ReaderListCells.
    const std::vector<Case> cases{
        {column::kPort, {"00900", "08000", "10000", "39169"}},
        {column::kMachineNo, {"00000", "00007", "00120", "65535"}},
        {column::kReaderIp,
         {"010.000.000.009", "010.000.000.020", "010.000.001.003", "010.000.002.100"}},
        {column::kSerial,
         {"000-000-000-009", "000-000-000-020", "000-000-001-003", "000-000-002-100"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE("column " + std::to_string(test.col));
        // The column before was left descending, so from the second case on this also shows that a
        // different heading starts again with ascending.
        ClickHeading(test.col);
        EXPECT_EQ(ShownColumn(test.col), test.ascending);
        ClickHeading(test.col);
        EXPECT_EQ(ShownColumn(test.col),
                  std::vector<std::string>(test.ascending.rbegin(), test.ascending.rend()));
        // Checked after both clicks, so a sort that reached into the table would show up at the
        // column that caused it.
        EXPECT_EQ(TableSerials(), kArrival);
    }

    // A reader that reports while sorted takes its sorted place; the table appends it.
    ClickHeading(column::kPort);
    // The last heading clicked was the serial, so one click on the port sorts ascending. This is
    // made sure of before a new row is expected at a certain place.
    ASSERT_EQ(ShownColumn(column::kPort).front(), "00900");
    // Port 1000 belongs between 900 and 8000, so the new reader is view row 1 but table row 4.
    Receive(Reader(3, 1, 5, 1000));
    EXPECT_EQ(ShownColumn(column::kPort),
              (std::vector<std::string>{"00900", "01000", "08000", "10000", "39169"}));
    EXPECT_EQ(TableSerials().back(), "000-000-003-001");
}

TEST_F(ReaderListViewTest, TheButtonsActOnTheRowClickedWhateverTheViewsOrder) {
    ClickHeading(column::kPort);
    ClickHeading(column::kPort);  // descending: 39169, 10000, 8000, 900
    Click(1);
    EXPECT_EQ(SelectedSerial(), "000-000-002-100");
    EXPECT_EQ(form->readers().SelectedPosition(), 3u) << "a position in the table, not the view";

    // The parameter dialog gets that row, from the button and from the context menu alike.
    std::vector<std::string> serials;
    // Takes the place of the runner from SetUp, which would fail on any dialog. It notes the
    // serial the dialog was filled with and cancels, so no parameters are changed.
    setDialogRunner([&](QDialog& dialog) {
        const auto* serial = dialog.findChild<QLineEdit*>("Edit3");
        serials.push_back(serial != nullptr ? Str(serial->text()) : "no serial field");
        return static_cast<int>(QDialog::Rejected);
    });
    form->controls().changeSettingsButton->click();
    MenuEntry(1, "更改参数并更新至读卡器")->trigger();
    EXPECT_EQ(serials, (std::vector<std::string>{"000-000-002-100", "000-000-002-100"}));
    // The streamed text is evaluated only when the expectation fails, and then the list has a
    // first element.
    EXPECT_TRUE(prompter.messages.empty()) << Str(prompter.messages.front());

    // Deleting removes that reader, and no other, from the table.
    prompter.answers = {true};
    // The answer has to be in place before the click, because the deletion is expected to be
    // complete when click() returns.
    form->controls().deleteSelectedButton->click();
    EXPECT_EQ(TableSerials(),
              (std::vector<std::string>{"000-000-000-020", "000-000-001-003", "000-000-000-009"}));
    // The remaining rows keep the descending port order, and no neighbour of the deleted row
    // becomes selected.
    EXPECT_EQ(ShownColumn(column::kPort), (std::vector<std::string>{"39169", "08000", "00900"}));
    EXPECT_EQ(SelectedSerial(), std::nullopt);

    // A selected reader that reports again leaves nothing selected, sorted or not.
    Click(0);
    ASSERT_EQ(SelectedSerial(), "000-000-001-003");
    // The report repeats the values the row already has, so it is the report itself that drops the
    // selection and not a changed cell.
    Receive(Reader(1, 3, 65535, 39169));
    EXPECT_EQ(SelectedSerial(), std::nullopt);
    EXPECT_TRUE(view->selectionModel()->selectedRows().isEmpty());
}

TEST_F(ReaderListViewTest, TheFilterMatchesAnyColumnCountsAndHidesNothingFromTheTable) {
    struct Case {
        const char* filter;
        std::vector<std::string> serials;
        const char* count;
    };
    const std::vector<Case> cases{
        {"", kArrival, "共 4 台"},
        {"10.0.1.3", {"000-000-001-003"}, "共 4 台（筛选出 1 台）"},  // without the zeros
        {"010.000.000", {"000-000-000-020", "000-000-000-009"}, "共 4 台（筛选出 2 台）"},
        {"39169", {"000-000-001-003"}, "共 4 台（筛选出 1 台）"},
        {"  00120 ", {"000-000-000-009"}, "共 4 台（筛选出 1 台）"},
        {"nothing like it", {}, "共 4 台（筛选出 0 台）"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.filter);
        Filter(QString::fromUtf8(test.filter));
        // Called directly so that the label is up to date when it is read, without waiting for
        // anything else to refresh it.
        form->updateStatusLine();
        EXPECT_EQ(ShownColumn(column::kSerial), test.serials);
        EXPECT_EQ(Str(form->statusLine().countLabel()->text()), test.count);
        EXPECT_EQ(TableSerials(), kArrival);
    }

    // A selected row that the filter hides is no longer what the buttons act on.
    Filter("");
    // With no filter and no sort, view row 2 is table row 2, the reader at 10.0.0.9.
    Click(2);
    ASSERT_EQ(SelectedSerial(), "000-000-000-009");
    // Two rows are left and the selected one moves up from view row 2 to 1. The selection has to
    // follow the reader, not the row number.
    Filter("010.000.000");
    EXPECT_EQ(SelectedSerial(), "000-000-000-009") << "still shown";
    Filter("002.100");
    EXPECT_EQ(SelectedSerial(), std::nullopt);
    // With the selection gone, the button must ask for a row. Opening the dialog instead would
    // trip the runner from SetUp.
    form->controls().changeSettingsButton->click();
    EXPECT_EQ(prompter.messages, std::vector<QString>{kSelectRowToChangeMessage});
}

TEST_F(ReaderListViewTest, ADoubleClickOrTheMenuAimsTheAddressingLineAndAClickDoesNot) {
    const std::vector<QString> start = Addressing();
    ASSERT_EQ(start, (std::vector<QString>{"192", "168", "1", "218", "00000", "单播"}));
    // Broadcast is ticked so that the double-click has something to undo: aiming at one reader
    // must bring back unicast.
    form->controls().broadcastBox->setChecked(true);

    Click(1);
    EXPECT_EQ(Addressing()[0], "192") << "a single click changes nothing";
    EXPECT_TRUE(form->controls().broadcastBox->isChecked());

    DoubleClick(1);
    EXPECT_EQ(Addressing(), (std::vector<QString>{"10", "0", "1", "3", "65535", "单播"}));

    ClickHeading(column::kMachineNo);  // 0, 7, 120, 65535
    MenuEntry(2, "设为当前读卡器")->trigger();
    EXPECT_EQ(Addressing(), (std::vector<QString>{"10", "0", "0", "9", "00120", "单播"}));

    // The aimed line is what the next command uses.
    log.sent.clear();
    form->controls().buzzerButton->click();
    ASSERT_EQ(log.sent.size(), 1u);
    EXPECT_EQ(log.sent[0].address, "10.0.0.9");
    // The 120 is the machine number just aimed at, so both the address and the number reach the
    // command.
    EXPECT_EQ(log.sent[0].bytes, (std::vector<std::uint8_t>{0x96, 120, 0, 0}));
    EXPECT_TRUE(prompter.messages.empty());
}

TEST_F(ReaderListViewTest, CopyGivesTheSelectedRowAsSearchPrintsItAndExportTheShownRows) {
    const std::string captions =
        "机号\t读卡器IP\t读卡器子网掩码\t端口号\t参数\t网关IP\t网关MAC\t目标主机IP\t目标主机MAC\t"
        "自动搜标志\t出厂序号:每台不一样\t时间\n";
    const core::ReaderRow& second = form->readers().Row(1);
    std::string line;
    // The expected line is put together from the stored row, so the time of receipt needs no
    // literal. The tab goes in front of each cell but the first, which leaves none at the end.
    for (std::size_t i = 0; i < second.size(); ++i) {
        line += (i == 0 ? "" : "\t") + second[i];
    }
    ASSERT_EQ(second[column::kSerial], "000-000-001-003");

    // The clipboard is emptied before each copy, so text left from an earlier one cannot satisfy
    // the comparison.
    QApplication::clipboard()->clear();
    EXPECT_FALSE(form->readerList().copySelected()) << "nothing selected, nothing copied";
    Click(1);
    // A shortcut bound to a widget fires only where the focus is, so the view gets it before
    // Ctrl+C.
    view->setFocus();
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(Str(QApplication::clipboard()->text()), captions + line + "\n");
    QApplication::clipboard()->clear();
    MenuEntry(1, "复制")->trigger();
    EXPECT_EQ(Str(QApplication::clipboard()->text()), captions + line + "\n");

    // Export: the rows shown, in the view's order, as a spreadsheet reads them.
    QTemporaryDir dir;
    const QString path = dir.filePath("读卡器.csv");
    ClickHeading(column::kPort);
    Filter("010.000.000");
    // The view now: 10.0.0.9 and 10.0.0.20 by port; the other two are filtered out.
    QString error;
    ASSERT_TRUE(form->readerList().exportCsv(path, &error)) << Str(error);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string csv = file.readAll().toStdString();
    // The three leading bytes are the UTF-8 byte order mark, by which a spreadsheet recognises the
    // encoding of the Chinese captions.
    const std::string head =
        "\xEF\xBB\xBF机号,读卡器IP,读卡器子网掩码,端口号,参数,网关IP,网关MAC,目标主机IP,"
        "目标主机MAC,"
        "自动搜标志,出厂序号:每台不一样,时间\r\n";
    ASSERT_EQ(csv.substr(0, head.size()), head);
    std::vector<std::string> ports;
    // Each pass takes the text up to the next CR LF and steps over both characters. A last row
    // without its line end fails the check instead of being dropped.
    for (std::size_t at = head.size(); at < csv.size();) {
        const std::size_t end = csv.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        // A plain split will do, because no cell of these readers holds a comma; the count of 12
        // would give it away.
        const QStringList cells = QString::fromStdString(csv.substr(at, end - at)).split(',');
        ASSERT_EQ(cells.size(), 12);
        ports.push_back(Str(cells[static_cast<qsizetype>(column::kPort)]));
        at = end + 2;
    }
    EXPECT_EQ(ports, (std::vector<std::string>{"00900", "08000"}));

    // A file that cannot be written is refused with the system's reason.
    EXPECT_FALSE(form->readerList().exportCsv(dir.filePath("no/such/folder.csv"), &error));
    // Only the presence of a reason is checked, since its wording depends on the system.
    EXPECT_FALSE(error.isEmpty());
}

TEST(ReaderListCells, CsvQuotesWhatASpreadsheetWouldSplitAndNumbersCompareByValue) {
    core::ReaderRow row;
    row.fill("x");
    row[0] = "a,b";
    row[1] = "say \"hi\"";
    row[2] = "two\nlines";
    const std::string csv = readerRowsCsv({&row});
    // The first CR LF ends the caption line. The row's own line break is a bare LF and stays in
    // the body.
    const std::string body = csv.substr(csv.find("\r\n") + 2);
    // The three cells with a comma, a quote or a line break are put in quotes, with inner quotes
    // doubled, and the nine plain ones stay bare.
    EXPECT_EQ(body, "\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\",x,x,x,x,x,x,x,x,x\r\n");

    struct Case {
        std::size_t col;
        const char* a;
        const char* b;
        bool less;
    };
    // Compared as text, 900 would come after 8000 and 7 after 00120. Addresses and serials compare
    // group by group from the left, so 000-000-001-003 is above 000-000-000-200, padded or not,
    // and the groups of a MAC count as hexadecimal: 0A is above 09 whatever follows.
    const std::vector<Case> cases{
        {column::kPort, "900", "8000", true},
        {column::kPort, "8000", "900", false},
        {column::kReaderIp, "10.0.0.9", "10.0.0.10", true},
        {column::kReaderIp, "9.0.0.0", "10.0.0.0", true},
        {column::kReaderIp, "010.000.000.010", "10.0.0.9", false},
        {column::kGatewayIp, "", "0.0.0.0", true},  // an old model's blank gateway first
        {column::kSerial, "000-000-001-003", "000-000-000-200", false},
        {column::kMachineNo, "7", "00120", true},
        {column::kGatewayMac, "0A-00-00-00-00-00", "09-FF-00-00-00-00", false},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(readerCellLess(test.col, test.a, test.b), test.less)
            << test.col << " " << test.a << " < " << test.b;
    }
}

}  // namespace
}  // namespace t55::ui
