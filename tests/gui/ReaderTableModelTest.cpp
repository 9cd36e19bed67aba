// The reader list's model: the row signals that views follow, and the selection kept the same in
// the view and in the table. Over the real ListView1 as the layout builds it.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QStringList>
#include <QTableView>
#include <QWidget>
#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "GuiDoubles.h"
#include "core/ReaderTable.h"
#include "ui/MainWindowLayout.h"
#include "ui/ReaderTableModel.h"

namespace t55::ui {
namespace {

using core::ReaderRow;
namespace column = core::column;

// The serial says which reader a row belongs to, so a second row with the same serial replaces the
// first, and the machine number tells the two apart. Columns not set here stay empty.
ReaderRow Row(const std::string& serial, const std::string& machine = "00001") {
    ReaderRow row;
    row[column::kMachineNo] = machine;
    row[column::kReaderIp] = "192.168.001.218";
    row[column::kSerial] = serial;
    row[column::kTime] = "12:00:00";
    return row;
}

// Collects what the model tester reports; it logs its findings as warnings of its category.
class ModelTestLog {
public:
    // Qt's message handler is one plain function for the whole process, with no room for an
    // object, so the instance is reached through a static pointer. That is set before the handler
    // is installed, and there can be only one collector at a time.
    ModelTestLog() {
        current_ = this;
        previous_ = qInstallMessageHandler(&ModelTestLog::Handle);
    }
    // The old handler goes back first, so no message reaches Handle on behalf of an object that is
    // going away.
    ~ModelTestLog() {
        qInstallMessageHandler(previous_);
        current_ = nullptr;
    }
    // A copy would put the old handler back a second time, and its destruction would clear the
    // pointer while the first collector is still in use.
    ModelTestLog(const ModelTestLog&) = delete;
    ModelTestLog& operator=(const ModelTestLog&) = delete;

    QStringList findings;

private:
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        // Only messages in categories starting with qt.modeltest are kept as findings. Everything
        // else goes on to the handler that was there before, so ordinary warnings still appear.
        // The category can be null and is checked before it is read.
        if (current_ != nullptr && context.category != nullptr &&
            QString::fromLatin1(context.category).startsWith(QStringLiteral("qt.modeltest"))) {
            current_->findings << text;
        } else if (current_ != nullptr && current_->previous_ != nullptr) {
            current_->previous_(type, context, text);
        }
    }
    static inline ModelTestLog* current_ = nullptr;
    QtMessageHandler previous_ = nullptr;
};

// A copy of the list built only from the model's signals, as a view builds its own: if a signal
// is missing or names the wrong rows, the copy drifts from the model.
class Follower {
public:
    // The copy starts empty and does not read rows that are already there, so a follower must be
    // attached while the model has none. Each connection has context_ as its receiver and ends
    // with it, so no lambda runs on a destroyed follower.
    explicit Follower(const QAbstractItemModel& model) : model_(model) {
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &context_,
                         [this](const QModelIndex&, int first, int last) {
                             log << QStringLiteral("remove %1-%2").arg(first).arg(last);
                             // The signal names the last row inclusively while erase stops before
                             // its end, hence the + 1: remove 1-1 erases exactly one entry.
                             serials.erase(serials.begin() + first, serials.begin() + last + 1);
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &context_,
                         [this](const QModelIndex&, int first, int last) {
                             log << QStringLiteral("insert %1-%2").arg(first).arg(last);
                             // rowsInserted arrives when the model already holds the new rows, so
                             // their serials can be read here. Going upwards keeps every insert
                             // position within the list.
                             for (int row = first; row <= last; ++row) {
                                 serials.insert(serials.begin() + row, SerialAt(row));
                             }
                         });
        // A reset says nothing about what changed, so the whole list is read again.
        QObject::connect(&model, &QAbstractItemModel::modelReset, &context_, [this] {
            log << QStringLiteral("reset");
            serials.clear();
            for (int row = 0; row < model_.rowCount(); ++row) {
                serials.push_back(SerialAt(row));
            }
        });
        // These two signals are only logged. A model that announced a replacement as a change in
        // place would leave the copy stale and fail the comparisons of the log.
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &context_,
                         [this] { log << QStringLiteral("changed"); });
        QObject::connect(&model, &QAbstractItemModel::layoutChanged, &context_,
                         [this] { log << QStringLiteral("layout"); });
    }

    QString SerialAt(int row) const {
        return model_.data(model_.index(row, static_cast<int>(column::kSerial))).toString();
    }

    std::vector<QString> serials;
    QStringList log;

private:
    const QAbstractItemModel& model_;
    // Declared last and so destroyed first, which cuts the connections while the lists they write
    // to still exist.
    QObject context_;
};

// Four views of the same rows are compared: the model's data(), its table, the table view and the
// follower's copy. Qt's model tester watches along, and whatever it finds fails the test at the
// end.
class ReaderTableModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(qApp, nullptr);
        form = std::make_unique<QWidget>();
        // The layout creates both the model and the view, so the selection wiring under test is
        // the one the window uses.
        c = buildMainWindowControls(form.get(), t55::testing::IdleCardPanel(prompter));
        model = c.readerRows;
        view = c.readerView;
        // In Warning mode a broken model rule is logged and not fatal, so ModelTestLog can collect
        // it and TearDown can report all findings together.
        tester = std::make_unique<QAbstractItemModelTester>(
            model, QAbstractItemModelTester::FailureReportingMode::Warning);
        // Attached while the list is still empty, as the follower needs.
        follower = std::make_unique<Follower>(*model);
    }
    void TearDown() override {
        EXPECT_TRUE(modelTest.findings.isEmpty())
            << modelTest.findings.join(QStringLiteral("\n")).toStdString();
    }

    void Add(const std::vector<std::string>& serials) {
        for (const std::string& serial : serials) {
            model->addOrReplace(Row(serial));
        }
    }
    // The serials in the model's order, as its data() gives them.
    std::vector<QString> Serials() const {
        std::vector<QString> serials;
        for (int row = 0; row < model->rowCount(); ++row) {
            serials.push_back(follower->SerialAt(row));
        }
        return serials;
    }
    // The rows the view shows as selected.
    std::vector<int> ViewSelection() const {
        // selectedRows() lists a row only if all its columns are selected, so a stray single cell
        // would not count as a selected row.
        std::vector<int> rows;
        for (const QModelIndex& index : view->selectionModel()->selectedRows()) {
            rows.push_back(index.row());
        }
        return rows;
    }
    std::optional<std::size_t> TableSelection() const { return model->table().SelectedPosition(); }

    ModelTestLog modelTest;  // first in, last out: it outlives the tester
    t55::testing::RecordingPrompter prompter;
    std::unique_ptr<QWidget> form;
    MainWindowControls c;
    ReaderTableModel* model = nullptr;
    QTableView* view = nullptr;
    // The tester and the follower both watch the model. Declared after the form, they are
    // destroyed before it.
    std::unique_ptr<QAbstractItemModelTester> tester;
    std::unique_ptr<Follower> follower;
};

TEST_F(ReaderTableModelTest, NewReadersAreInsertedAtTheEndAndAReplacedOneMovesThere) {
    Add({"A", "B", "C"});
    // Each new reader gives a signal of its own, at the row that was the end of the list at that
    // moment.
    EXPECT_EQ(follower->log, QStringList({"insert 0-0", "insert 1-1", "insert 2-2"}));
    follower->log.clear();

    model->addOrReplace(Row("A", "00009"));
    // Taking out row 0 leaves B and C, so the end is then row 2, and that is where A is inserted.
    EXPECT_EQ(follower->log, QStringList({"remove 0-0", "insert 2-2"}))
        << "one removal where the row was and one insertion at the end, no reset";
    EXPECT_EQ(Serials(), (std::vector<QString>{"B", "C", "A"}));
    EXPECT_EQ(follower->serials, Serials());
    EXPECT_EQ(model->data(model->index(2, 0)).toString(), "00009");
    EXPECT_EQ(model->table().Size(), 3u);

    follower->log.clear();
    model->addOrReplace(Row("A", "00010"));  // already the last row
    // The row ends up where it was, yet it is still taken out and put back. That way a replaced
    // row loses its selection wherever it stood.
    EXPECT_EQ(follower->log, QStringList({"remove 2-2", "insert 2-2"}));
    EXPECT_EQ(follower->serials, Serials());
}

TEST_F(ReaderTableModelTest, ClearingIsOneResetAndDeletingOneRemoval) {
    Add({"A", "B", "C"});
    follower->log.clear();

    // With nothing selected the call returns false and sends no signal, so views have nothing to
    // redo.
    EXPECT_FALSE(model->deleteSelected()) << "nothing selected";
    EXPECT_TRUE(follower->log.isEmpty());

    view->selectRow(1);
    ASSERT_EQ(TableSelection(), 1u);
    EXPECT_TRUE(model->deleteSelected());
    EXPECT_EQ(follower->log, QStringList({"remove 1-1"}));
    EXPECT_EQ(Serials(), (std::vector<QString>{"A", "C"}));
    EXPECT_EQ(follower->serials, Serials());

    follower->log.clear();
    model->clear();
    // Clearing three rows is one reset, not three removals.
    EXPECT_EQ(follower->log, QStringList({"reset"}));
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_TRUE(model->table().Empty());
    // The header keeps its own count of rows from the signals, so it shows whether the view has
    // followed.
    EXPECT_EQ(view->verticalHeader()->count(), 0);
}

TEST_F(ReaderTableModelTest, TextsAreShownAsTheyAreAndOnlyShown) {
    ReaderRow row = Row("012-200-003-255", "00005");
    row[column::kGatewayMac] = "00-1A-2B-3C-4D-5E";
    row[column::kTargetHostIp] = "010.000.000.007";
    model->addOrReplace(row);
    // All columns are checked, including those the row leaves empty, which must come back as empty
    // text.
    for (std::size_t col = 0; col < core::kReaderColumns; ++col) {
        SCOPED_TRACE(col);
        const QModelIndex index = model->index(0, static_cast<int>(col));
        EXPECT_EQ(model->data(index).toString().toStdString(), row[col]);
        EXPECT_FALSE(model->flags(index).testFlag(Qt::ItemIsEditable));
        EXPECT_TRUE(model->flags(index).testFlag(Qt::ItemIsSelectable));
    }
    // The model answers only for what is shown: a request for the edit value gets an invalid
    // variant, as does a row past the end.
    EXPECT_FALSE(model->data(model->index(0, 1), Qt::EditRole).isValid());
    EXPECT_FALSE(model->data(model->index(1, 1)).isValid()) << "no row 1";
    EXPECT_EQ(model->headerData(10, Qt::Horizontal).toString(), "出厂序号:每台不一样");
}

TEST_F(ReaderTableModelTest, TheOperatorsSelectionReachesTheTable) {
    Add({"A", "B", "C"});
    view->selectRow(2);
    EXPECT_EQ(TableSelection(), 2u);
    ASSERT_NE(model->table().Selected(), nullptr);
    EXPECT_EQ((*model->table().Selected())[column::kSerial], "C");
    view->selectRow(0);
    EXPECT_EQ(TableSelection(), 0u);
    view->clearSelection();
    EXPECT_EQ(TableSelection(), std::nullopt);

    // The other direction: a selection made through the model has to reach the view, its current
    // index included, and no row must clear it.
    model->select(1);
    EXPECT_EQ(ViewSelection(), std::vector<int>{1});
    EXPECT_EQ(view->currentIndex().row(), 1);
    model->select(std::nullopt);
    EXPECT_TRUE(ViewSelection().empty());
}

TEST_F(ReaderTableModelTest, AReplacedOrDeletedSelectedRowLeavesNoneAndOthersKeepTheirs) {
    struct Case {
        const char* what;
        int selected;          // row selected by the operator among A, B, C, D
        const char* replaced;  // the reader that reports again
        const char* expected;  // the reader selected afterwards, or none
    };
    // Where another reader is replaced, the selection stays with its reader and not with its row.
    // With C selected at row 2, a new report from A takes row 0 out, and C is then selected at row
    // 1.
    const std::vector<Case> cases{
        {"the selected row itself", 1, "B", nullptr},
        {"the selected first row", 0, "A", nullptr},
        {"the selected last row", 3, "D", nullptr},
        {"a row above the selection", 2, "A", "C"},
        {"a row below the selection", 1, "C", "B"},
        {"the last row, below the selection", 0, "D", "A"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // Clearing also drops the selection left by the case before, so each case starts from four
        // fresh rows.
        model->clear();
        Add({"A", "B", "C", "D"});
        view->selectRow(test.selected);
        ASSERT_EQ(TableSelection(), static_cast<std::size_t>(test.selected));

        model->addOrReplace(Row(test.replaced, "00042"));
        if (test.expected == nullptr) {
            EXPECT_EQ(TableSelection(), std::nullopt);
            EXPECT_TRUE(ViewSelection().empty()) << "the view moved the selection to a neighbour";
            // When the current row is removed, a Qt view by itself moves on to a neighbour. The
            // current index is checked as well, because a later key press would start from it.
            EXPECT_FALSE(view->currentIndex().isValid());
        } else {
            ASSERT_NE(model->table().Selected(), nullptr);
            EXPECT_EQ((*model->table().Selected())[column::kSerial], test.expected);
            // The position comes from the table and is then looked up in the model and in the
            // view, so a table that moved its selection without the view would fail here.
            const auto at = static_cast<int>(*TableSelection());
            EXPECT_EQ(follower->SerialAt(at).toStdString(), test.expected);
            EXPECT_EQ(ViewSelection(), std::vector<int>{at});
        }
    }

    model->clear();
    Add({"A", "B", "C"});
    view->selectRow(1);
    ASSERT_TRUE(model->deleteSelected());
    EXPECT_EQ(TableSelection(), std::nullopt);
    EXPECT_TRUE(ViewSelection().empty()) << "deleting does not select the next row";

    // The same for a reset: neither the table nor the view may keep row 0 selected after clearing.
    view->selectRow(0);
    model->clear();
    EXPECT_EQ(TableSelection(), std::nullopt);
    EXPECT_TRUE(ViewSelection().empty());
}

TEST_F(ReaderTableModelTest, AMixOfChangesKeepsViewsTableAndSelectionInStep) {
    // A seeded mix of reports (new and repeated), clicks, deletions and clearing, checked after
    // every step against a plain list of the serials in the order the rules give.
    std::mt19937 random(20171101);
    // The remainder is taken from the raw generator, whose sequence the C++ standard fixes. The
    // results of the library's distributions may differ between implementations, and then a
    // failing step could not be repeated elsewhere.
    const auto below = [&random](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    std::vector<std::string> expected;
    // The selection is remembered by serial and not by row, because rows shift whenever one above
    // them is taken out.
    std::optional<std::string> selected;
    for (int step = 0; step < 600; ++step) {
        SCOPED_TRACE(step);
        // Of 20 values, 12 are a report, 5 a click and 2 a deletion. The last one clears the list
        // in one case of four, about once in 80 steps, so the list has time to grow in between.
        const std::size_t kind = below(20);
        if (kind < 12) {
            // With only 40 serials, many reports come from a reader already listed, which is the
            // case that moves rows.
            const std::string serial = "S" + std::to_string(below(40));
            model->addOrReplace(Row(serial, std::to_string(step)));
            const auto old = std::find(expected.begin(), expected.end(), serial);
            if (old != expected.end()) {
                expected.erase(old);
                // An empty optional is unequal to any serial, so this is false when nothing is
                // selected.
                if (selected == serial) {
                    selected.reset();
                }
            }
            expected.push_back(serial);
        } else if (kind < 17) {
            if (!expected.empty()) {
                const std::size_t row = below(expected.size());
                view->selectRow(static_cast<int>(row));
                selected = expected[row];
            }
        } else if (kind < 19) {
            // Deletion is also tried with nothing selected, and must then return false and leave
            // the list alone.
            const bool deleted = model->deleteSelected();
            EXPECT_EQ(deleted, selected.has_value());
            if (selected) {
                expected.erase(std::find(expected.begin(), expected.end(), *selected));
                selected.reset();
            }
        } else if (below(4) == 0) {
            model->clear();
            expected.clear();
            selected.reset();
        }

        std::vector<QString> wanted;
        for (const std::string& serial : expected) {
            wanted.push_back(QString::fromStdString(serial));
        }
        // These are fatal checks, so the run stops at the first step that goes wrong, with its
        // number in the trace, and later failures do not bury it.
        ASSERT_EQ(Serials(), wanted);
        ASSERT_EQ(follower->serials, wanted);
        ASSERT_EQ(view->verticalHeader()->count(), static_cast<int>(wanted.size()));
        if (selected) {
            // The expected row is worked out from the plain list. Table and view must both name
            // that row, so an error they shared would show as well.
            const auto at = static_cast<std::size_t>(
                std::find(expected.begin(), expected.end(), *selected) - expected.begin());
            ASSERT_EQ(TableSelection(), at);
            ASSERT_EQ(ViewSelection(), std::vector<int>{static_cast<int>(at)});
        } else {
            ASSERT_EQ(TableSelection(), std::nullopt);
            ASSERT_TRUE(ViewSelection().empty());
        }
    }
}

}  // namespace
}  // namespace t55::ui
