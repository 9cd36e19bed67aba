// The reader list at 10,000 rows, as the operator works it: a heading clicked (sorted by address,
// then reversed), a filter typed and cleared, and the list scrolled from top to bottom a page at a
// time with every page painted. Prints the milliseconds of each, the median of several rounds.
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "core/ReaderTable.h"
#include "ui/ReaderListView.h"
#include "ui/ReaderTableModel.h"

namespace {

using t55::core::ReaderRow;

// Times the reader list's model and view on made-up rows. main() fills the model once, then goes
// through rounds of sorting, reversing, filtering, clearing and scrolling, and prints the median
// of each. Every timed step in a round forces a repaint, so painting is part of the figure. A
// round builds on the state the step before it left, so the order of steps matters. At the end the
// same rows are handed over again with the address sort on, to time updates.
constexpr std::size_t kRows = 10'000;
// Odd, so that the median is a measured value: the third of five.
constexpr int kRounds = 5;

// The row depends on n alone, so calling this again with the same n repeats a reader already
// listed instead of making a new one.
ReaderRow MakeRow(std::size_t n) {
    // Addresses and machine numbers in an order unlike arrival, as a site's answers come.
    const std::size_t scrambled = (n * 7919) % kRows;
    char address[20];
    // 7919 and 10000 share no factor, so each n below kRows gets an address of its own. For n = 2,
    // scrambled is 15838 % 10000 = 5838, that is 22 * 256 + 206, and the address is
    // 010.000.022.206.
    std::snprintf(address, sizeof address, "010.%03zu.%03zu.%03zu", scrambled >> 16 & 255,
                  scrambled >> 8 & 255, scrambled & 255);
    char machine[8];
    // The remainder keeps the number within five digits: 5838 * 31 = 180978 becomes 49906.
    std::snprintf(machine, sizeof machine, "%05zu", (scrambled * 31) % 65536);
    char serial[20];
    // Built from n itself, so serials follow the order of arrival: n = 300 gives 000-000-001-044.
    std::snprintf(serial, sizeof serial, "%03zu-%03zu-%03zu-%03zu", n >> 24 & 255, n >> 16 & 255,
                  n >> 8 & 255, n & 255);
    return ReaderRow{machine,
                     address,
                     "255.255.0.0",
                     "39169",
                     "0",
                     "010.000.000.001",
                     "00-1A-2B-3C-4D-5E",
                     "010.000.000.100",
                     "A1-B2-C3-D4-E5-F6",
                     "0",
                     serial,
                     "12:34:56"};
}

// Counts only what runs before step returns. Work left to the event loop is missed, which is why
// the steps call repaint(), which paints at once, and not update().
double Milliseconds(const std::function<void()>& step) {
    QElapsedTimer timer;
    timer.start();
    step();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// Takes a copy, so sorting leaves the caller's list as it was. The list must not be empty; with an
// even count the upper of the two middle values is returned.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // A platform chosen by the caller is kept; otherwise no display is needed.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);

    QTableView view;
    view.resize(1337, 600);
    t55::ui::ReaderTableModel rows;
    rows.setMaxRows(kRows);
    t55::ui::ReaderListView list(view, rows);
    // Measured before the view is shown and before any sort is set, as the baseline for the
    // updates timed at the end.
    const double fill = Milliseconds([&] {
        for (std::size_t i = 0; i < kRows; ++i) {
            rows.addOrReplace(MakeRow(i));
        }
    });
    view.show();
    QApplication::processEvents();

    std::vector<double> sort;
    std::vector<double> reverse;
    std::vector<double> filter;
    std::vector<double> unfilter;
    std::vector<double> scroll;
    for (int round = 0; round < kRounds; ++round) {
        // Column -1 takes off the descending sort left by the round before, so each ascending sort
        // starts from the unsorted list.
        view.sortByColumn(-1, Qt::AscendingOrder);
        QApplication::processEvents();
        sort.push_back(Milliseconds([&] {
            view.sortByColumn(static_cast<int>(t55::core::column::kReaderIp), Qt::AscendingOrder);
            view.viewport()->repaint();
        }));
        // Starts from the ascending order just made, as a second click on the heading would.
        reverse.push_back(Milliseconds([&] {
            view.sortByColumn(static_cast<int>(t55::core::column::kReaderIp), Qt::DescendingOrder);
            view.viewport()->repaint();
        }));
        filter.push_back(Milliseconds([&] {
            list.setFilterText(QStringLiteral("10.0.3"));
            view.viewport()->repaint();
        }));
        unfilter.push_back(Milliseconds([&] {
            list.setFilterText(QString());
            view.viewport()->repaint();
        }));
        // A page at a time, each painted, from the top to the bottom.
        QScrollBar* bar = view.verticalScrollBar();
        // Going back to the top, and the events that follow from it, stay outside the timing.
        bar->setValue(0);
        QApplication::processEvents();
        int pages = 0;
        scroll.push_back(Milliseconds([&] {
                             // setValue() stops at the maximum, so the loop ends even when the
                             // last page is a short one: with a maximum of 100 and a page step of
                             // 30 the bar goes to 30, 60, 90 and 100.
                             while (bar->value() < bar->maximum()) {
                                 bar->setValue(bar->value() + bar->pageStep());
                                 view.viewport()->repaint();
                                 ++pages;
                             }
                         }) /
                         std::max(1, pages));
    }
    std::printf("reader list, %zu rows, median of %d rounds:\n", kRows, kRounds);
    std::printf("  sort by address (heading click)      %8.2f ms\n", Median(sort));
    std::printf("  sort reversed (second click)         %8.2f ms\n", Median(reverse));
    // Each round ends with the filter cleared, so it is set once more for shownRows() to count the
    // matching rows.
    list.setFilterText(QStringLiteral("10.0.3"));
    std::printf("  filter typed (\"10.0.3\", %zu shown)    %8.2f ms\n", list.shownRows(),
                Median(filter));
    std::printf("  filter cleared                       %8.2f ms\n", Median(unfilter));
    std::printf("  scroll one page, painted             %8.2f ms\n", Median(scroll));

    // What the views add to the receive path: every reader reporting again, while sorted.
    view.sortByColumn(static_cast<int>(t55::core::column::kReaderIp), Qt::AscendingOrder);
    const double again = Milliseconds([&] {
        for (std::size_t i = 0; i < kRows; ++i) {
            rows.addOrReplace(MakeRow(i));
        }
    });
    // The whole fill divided by the rows: 250 ms in all would print as 0.025 ms a report.
    std::printf("  %zu new readers listed, unsorted      %8.3f ms a report\n", kRows,
                fill / static_cast<double>(kRows));
    std::printf("  %zu readers reporting again, sorted   %8.3f ms a report\n", kRows,
                again / static_cast<double>(kRows));
    return 0;
}
