// The reader table: replacement by serial, order, selection, and the index behind it.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/ReaderTable.h"

namespace t55::core {
namespace {

// Checks the reader table, which keeps one row per serial in order of last report, together with
// its selection, its row limit and its count of dropped readers. Row makes a row with a serial and
// a tag that tells an old report from a new one, and Serials reads the order back by position.
// Small cases fix single rules, and a long random run then compares the table with a plain list.
ReaderRow Row(const std::string& serial, const std::string& tag = "") {
    ReaderRow row;
    row[column::kMachineNo] = tag;
    row[column::kSerial] = serial;
    return row;
}

std::vector<std::string> Serials(const ReaderTable& table) {
    std::vector<std::string> serials;
    for (std::size_t i = 0; i < table.Size(); ++i) {
        serials.push_back(table.Row(i)[column::kSerial]);
    }
    return serials;
}

TEST(ReaderTable, AReaderReportingAgainMovesToTheBottomWithItsNewRow) {
    ReaderTable table;
    EXPECT_EQ(table.AddOrReplace(Row("A", "first")).appendedAt, 0U);
    table.AddOrReplace(Row("B"));
    table.AddOrReplace(Row("C"));
    const auto change = table.AddOrReplace(Row("A", "again"));
    // The removal position is counted before the row goes and the append position after it: A
    // leaves place 0, two rows remain, and A returns at 2.
    EXPECT_EQ(change.removedAt, 0U);
    EXPECT_EQ(change.appendedAt, 2U);
    EXPECT_EQ(Serials(table), (std::vector<std::string>{"B", "C", "A"}));
    EXPECT_EQ(table.Row(2)[column::kMachineNo], "again");
    EXPECT_EQ(table.Find("A"), 2U);
    EXPECT_EQ(table.Find("B"), 0U);
    EXPECT_EQ(table.Find("Z"), std::nullopt);
    // Three rows have positions 0 to 2, so the size itself is already out of range.
    EXPECT_THROW(table.Row(3), std::out_of_range);
}

// Serials are not trimmed, so a trailing space makes another reader. The empty serial is a key
// like the others, and its second report replaces the first.
TEST(ReaderTable, SerialsMatchExactly) {
    ReaderTable table;
    table.AddOrReplace(Row("001-002-003-004"));
    table.AddOrReplace(Row("001-002-003-004 "));
    table.AddOrReplace(Row(""));
    table.AddOrReplace(Row(""));
    EXPECT_EQ(Serials(table),
              (std::vector<std::string>{"001-002-003-004", "001-002-003-004 ", ""}));
}

TEST(ReaderTable, SelectionFollowsItsRowAndIsLostWhenThatRowIsReplaced) {
    ReaderTable table;
    for (const char* s : {"A", "B", "C"}) {
        table.AddOrReplace(Row(s));
    }
    EXPECT_EQ(table.Selected(), nullptr);
    table.Select(1);
    table.AddOrReplace(Row("A"));  // another row moves: B is now first and still selected
    EXPECT_EQ(table.SelectedPosition(), 0U);
    ASSERT_NE(table.Selected(), nullptr);
    EXPECT_EQ((*table.Selected())[column::kSerial], "B");

    table.AddOrReplace(Row("B"));  // the selected reader reports again
    EXPECT_EQ(table.Selected(), nullptr);
    EXPECT_EQ(table.SelectedPosition(), std::nullopt);

    // A position past the end selects nothing and does not throw, unlike Row.
    table.Select(7);
    EXPECT_EQ(table.Selected(), nullptr);
}

TEST(ReaderTable, DeleteSelectedAndClear) {
    ReaderTable table;
    for (const char* s : {"A", "B", "C"}) {
        table.AddOrReplace(Row(s));
    }
    // Without a selection there is nothing to delete, and the rows stay as they are.
    EXPECT_EQ(table.DeleteSelected(), std::nullopt);
    EXPECT_EQ(table.Size(), 3U);
    table.Select(1);
    // The result is the place the row had before it was deleted, which a view needs to remove the
    // same line.
    EXPECT_EQ(table.DeleteSelected(), 1U);
    EXPECT_EQ(Serials(table), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(table.Selected(), nullptr);
    EXPECT_EQ(table.Find("B"), std::nullopt);
    // A deleted serial is forgotten, so its next report is a plain append at the bottom.
    table.AddOrReplace(Row("B"));
    EXPECT_EQ(Serials(table), (std::vector<std::string>{"A", "C", "B"}));

    table.Select(0);
    table.Clear();
    EXPECT_TRUE(table.Empty());
    EXPECT_EQ(table.Selected(), nullptr);
    table.AddOrReplace(Row("A"));
    EXPECT_EQ(Serials(table), (std::vector<std::string>{"A"}));
}

// A full table: new serials are counted and not listed, known ones still replaced (even the
// selected one, and even when that is the only way in), and room made by a deletion is used.
TEST(ReaderTable, FullTableDropsNewReadersAndStillReplacesKnownOnes) {
    ReaderTable table(3);
    EXPECT_EQ(table.MaxRows(), 3U);
    for (const char* s : {"A", "B", "C"}) {
        EXPECT_FALSE(table.AddOrReplace(Row(s)).dropped);
    }
    EXPECT_TRUE(table.Full());
    table.Select(2);

    const auto dropped = table.AddOrReplace(Row("D"));
    EXPECT_TRUE(dropped.dropped);
    EXPECT_EQ(dropped.removedAt, std::nullopt);
    EXPECT_EQ(table.AddOrReplace(Row("E")).dropped, true);
    EXPECT_EQ(table.Dropped(), 2U);
    EXPECT_EQ(Serials(table), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(table.Find("D"), std::nullopt);
    EXPECT_EQ(table.SelectedPosition(), 2U);  // a drop leaves the selection alone

    // A known serial first frees its own row, so it fits into a full table and lands at 2, the
    // last of three places.
    const auto replaced = table.AddOrReplace(Row("A", "again"));
    EXPECT_FALSE(replaced.dropped);
    EXPECT_EQ(replaced.removedAt, 0U);
    EXPECT_EQ(replaced.appendedAt, 2U);
    EXPECT_EQ(Serials(table), (std::vector<std::string>{"B", "C", "A"}));
    EXPECT_EQ(table.Row(2)[column::kMachineNo], "again");
    EXPECT_EQ(table.Dropped(), 2U);

    // Position 0 is now B, because A has moved to the bottom. Deleting it leaves room for exactly
    // one new serial, so D enters and F is dropped.
    table.Select(0);
    table.DeleteSelected();
    EXPECT_FALSE(table.AddOrReplace(Row("D")).dropped);
    EXPECT_EQ(Serials(table), (std::vector<std::string>{"C", "A", "D"}));
    EXPECT_TRUE(table.AddOrReplace(Row("F")).dropped);
    EXPECT_EQ(table.Dropped(), 3U);

    // The count says what the list in front of the operator is missing; an emptied list
    // misses nothing yet.
    table.Clear();
    EXPECT_EQ(table.Dropped(), 0U);
    EXPECT_FALSE(table.AddOrReplace(Row("F")).dropped);

    // A bound of none would list nothing at all; one row is the least.
    ReaderTable tiny(0);
    EXPECT_EQ(tiny.MaxRows(), 1U);
    EXPECT_FALSE(tiny.AddOrReplace(Row("A")).dropped);
    EXPECT_TRUE(tiny.AddOrReplace(Row("B")).dropped);
    // With one row, the replacement has to remove the old row before it adds the new one.
    EXPECT_FALSE(tiny.AddOrReplace(Row("A", "again")).dropped);
    EXPECT_EQ(Serials(tiny), (std::vector<std::string>{"A"}));

    EXPECT_EQ(ReaderTable().MaxRows(), kDefaultMaxReaders);
    EXPECT_EQ(kDefaultMaxReaders, 100'000U);
}

// The index, the holes and their squeezing against a plain list doing the same by scanning;
// once unbounded in practice and once with a bound the serials keep hitting.
void AgreeWithAPlainListUnderRandomUse(std::size_t maxRows) {
    ReaderTable table(maxRows);
    std::size_t dropped = 0;
    std::vector<std::string> model;
    // The selection is kept as a serial, because positions shift whenever an earlier row is
    // removed.
    std::optional<std::string> selected;
    std::mt19937 random(20261222);
    for (int step = 0; step < 20000; ++step) {
        // About 80 in 100 steps add, 10 select, 9 delete and 1 clears. On an empty list the select
        // share goes to deletion, since there is no position to draw.
        const auto pick = random() % 100;
        if (pick < 80) {
            // Only 300 serials exist, so repeats are frequent and a limit of 40 is reached
            // quickly.
            const std::string serial = std::to_string(random() % 300);
            const bool known = std::find(model.begin(), model.end(), serial) != model.end();
            // A drop changes neither the list nor the selection, so only the count moves in the
            // model.
            if (!known && model.size() >= maxRows) {
                ++dropped;
                ASSERT_TRUE(table.AddOrReplace(Row(serial)).dropped);
                continue;
            }
            for (auto it = model.begin(); it != model.end(); ++it) {
                if (*it == serial) {
                    model.erase(it);
                    // Leaving the loop at once matters, as erasing makes the iterator unusable.
                    // One match is enough, because serials are unique in the model.
                    break;
                }
            }
            // A new report of the selected reader ends the selection, just as the table must do.
            if (selected == serial) {
                selected.reset();
            }
            model.push_back(serial);
            ASSERT_FALSE(table.AddOrReplace(Row(serial)).dropped);
        } else if (pick < 90 && !model.empty()) {
            const std::size_t at = random() % model.size();
            table.Select(at);
            selected = model[at];
        } else if (pick < 99) {
            const auto deleted = table.DeleteSelected();
            if (selected) {
                ASSERT_TRUE(deleted.has_value());
                // The reported position is looked up before the model erases the row, while both
                // sides still count alike.
                ASSERT_EQ(model[*deleted], *selected);
                model.erase(model.begin() + static_cast<std::ptrdiff_t>(*deleted));
                selected.reset();
            } else {
                ASSERT_FALSE(deleted.has_value());
            }
        } else {
            table.Clear();
            model.clear();
            selected.reset();
            dropped = 0;
        }
        ASSERT_EQ(table.Size(), model.size()) << "step " << step;
        ASSERT_EQ(table.Dropped(), dropped) << "step " << step;
        // Comparing the whole order and looking up each serial is slow, so it is done every 97th
        // step, while size, count and selection are compared more often.
        if (step % 97 == 0) {
            ASSERT_EQ(Serials(table), model) << "step " << step;
            for (std::size_t i = 0; i < model.size(); ++i) {
                ASSERT_EQ(table.Find(model[i]), i);
            }
        }
        ASSERT_EQ(
            table.Selected() ? std::optional((*table.Selected())[column::kSerial]) : std::nullopt,
            selected);
    }
}

TEST(ReaderTable, AgreesWithAPlainListUnderRandomUse) {
    // With 300 serials the default limit of 100,000 is never reached, so this run tests order and
    // lookup without drops.
    AgreeWithAPlainListUnderRandomUse(kDefaultMaxReaders);
}

TEST(ReaderTable, BoundedTableAgreesWithAPlainListUnderRandomUse) {
    // Forty rows for 300 serials keep the table full much of the time, so drops, replacements and
    // deletions mix.
    AgreeWithAPlainListUnderRandomUse(40);
}

TEST(ReaderTable, ColumnHeads) {
    EXPECT_EQ(kReaderColumnHeads[0].caption, "机号");
    // The heads are indexed by the same column constants as the row cells, so moving a column in
    // one place alone would put captions over the wrong data.
    EXPECT_EQ(kReaderColumnHeads[column::kSerial].caption, "出厂序号:每台不一样");
    EXPECT_EQ(kReaderColumnHeads[column::kSerial].width, 145);
    EXPECT_EQ(kReaderColumnHeads[column::kTime].caption, "时间");
}

}  // namespace
}  // namespace t55::core
