// The reader list's sorting, filtering, copying, export and aiming.
#include "ui/ReaderListView.h"

#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QMenu>
#include <QTableView>
#include <algorithm>
#include <array>
#include <cstdint>

#include "ui/CsvCell.h"
#include "ui/ReaderTableModel.h"

namespace t55::ui {

namespace {

struct ListViewTexts {
    Q_DECLARE_TR_FUNCTIONS(ListViewTexts)
};

namespace column = core::column;

// The columns whose texts are decimal numbers, alone or joined by dots or dashes.
constexpr std::array<bool, core::kReaderColumns> kNumberColumns{
    true,   // machine number
    true,   // reader IP
    true,   // mask
    true,   // port
    true,   // parameter bits
    true,   // gateway IP
    false,  // gateway MAC (hexadecimal, fixed width: its text order is its value order)
    true,   // target host IP
    false,  // target host MAC
    true,   // search flags
    true,   // serial
    false,  // time (fixed width)
};

// Plain range test for ASCII digits. The bytes of UTF-8 text are negative where char is signed,
// and std::isdigit must not be given such values.
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Compares runs of digits by value and everything else by byte, so "9" < "10" and
// "010.000.000.007" < "010.000.000.010". Blank texts (an old model's gateway) come first.
int CompareNumbers(const std::string& a, const std::string& b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            // Leading zeros are skipped on both sides, so that the length of what remains tells
            // the size of the number. A run of zeros alone becomes empty, which makes "000" equal
            // to "0".
            while (i < a.size() && a[i] == '0') {
                ++i;
            }
            while (j < b.size() && b[j] == '0') {
                ++j;
            }
            std::size_t endA = i;
            std::size_t endB = j;
            while (endA < a.size() && IsDigit(a[endA])) {
                ++endA;
            }
            while (endB < b.size() && IsDigit(b[endB])) {
                ++endB;
            }
            // Without leading zeros the longer run is the larger number: "9" against "10" is 1
            // digit against 2, so the result is -1. Nothing is converted to an integer, so a long
            // serial number cannot overflow.
            if (endA - i != endB - j) {
                return endA - i < endB - j ? -1 : 1;
            }
            // Runs of the same length have the same order as text and as numbers.
            const int digits = a.compare(i, endA - i, b, j, endB - j);
            if (digits != 0) {
                return digits;
            }
            i = endA;
            j = endB;
            continue;
        }
        if (a[i] != b[j]) {
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
        }
        ++i;
        ++j;
    }
    // One text has run out with no difference so far. The one with something left is the greater,
    // so an empty text sorts before any other, and "7" and "007" come out equal.
    const bool aLeft = i < a.size();
    const bool bLeft = j < b.size();
    return aLeft == bLeft ? 0 : (aLeft ? 1 : -1);
}

// The text without the leading zeros of its numbers ("010.000.000.007" -> "10.0.0.7").
std::string WithoutLeadingZeros(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A digit that follows another digit does not start a number, so the zeros inside "100"
        // are kept.
        const bool startsNumber = IsDigit(text[i]) && (i == 0 || !IsDigit(text[i - 1]));
        if (startsNumber && text[i] == '0') {
            std::size_t end = i;
            // Stops at the last digit of the run at the latest, so "007" becomes "7" and "000"
            // becomes "0" rather than nothing.
            while (end + 1 < text.size() && text[end] == '0' && IsDigit(text[end + 1])) {
                ++end;
            }
            i = end;
        }
        out += text[i];
    }
    return out;
}

// Changes ASCII letters only; the bytes of Chinese text pass through unchanged.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only `text` is lowered during the search, so the needle must already be in lower case: an "A" in
// it would match nothing. An empty needle is found in every text but an empty one.
bool ContainsIgnoringCase(const std::string& text, const std::string& lowerNeedle) {
    const auto found = std::search(text.begin(), text.end(), lowerNeedle.begin(), lowerNeedle.end(),
                                   [](char a, char b) { return Lower(a) == b; });
    return found != text.end();
}

// Joins the captions without quoting, which suits the tab-separated text. The CSV builds its
// heading line separately, through CsvField.
std::string Captions(char separator) {
    std::string line;
    for (std::size_t i = 0; i < core::kReaderColumnHeads.size(); ++i) {
        line += i == 0 ? "" : std::string(1, separator);
        line += core::kReaderColumnHeads[i].caption;
    }
    return line;
}

QString Text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

}  // namespace

// A column outside the table of number columns is compared as plain text; the size test must come
// first, as it guards the lookup.
bool readerCellLess(std::size_t col, const std::string& a, const std::string& b) {
    if (col < kNumberColumns.size() && kNumberColumns[col]) {
        return CompareNumbers(a, b) < 0;
    }
    return a < b;
}

// True when any cell contains the filter, which must be in lower case, as
// ReaderListOrder::setFilterText makes it.
bool readerRowMatches(const core::ReaderRow& row, const std::string& filter) {
    for (std::size_t col = 0; col < row.size(); ++col) {
        if (ContainsIgnoringCase(row[col], filter)) {
            return true;
        }
        if (kNumberColumns[col] && ContainsIgnoringCase(WithoutLeadingZeros(row[col]), filter)) {
            return true;
        }
    }
    return false;
}

// The heading line is written even when there are no rows.
std::string readerRowsText(const std::vector<const core::ReaderRow*>& rows) {
    std::string text = Captions('\t') + '\n';
    for (const core::ReaderRow* row : rows) {
        for (std::size_t i = 0; i < row->size(); ++i) {
            text += i == 0 ? "" : "\t";
            text += (*row)[i];
        }
        text += '\n';
    }
    return text;
}

std::string readerRowsCsv(const std::vector<const core::ReaderRow*>& rows) {
    std::string csv = "\xEF\xBB\xBF";
    std::string captions;
    for (std::size_t i = 0; i < core::kReaderColumnHeads.size(); ++i) {
        captions += i == 0 ? "" : ",";
        captions += csvCell(core::kReaderColumnHeads[i].caption);
    }
    csv += captions + "\r\n";
    for (const core::ReaderRow* row : rows) {
        for (std::size_t i = 0; i < row->size(); ++i) {
            csv += i == 0 ? "" : ",";
            csv += csvCell((*row)[i]);
        }
        csv += "\r\n";
    }
    return csv;
}

ReaderListOrder::ReaderListOrder(QObject* parent) : QSortFilterProxyModel(parent) {
    // A report placed by arrival until the operator picks a heading; once sorted, rows that come
    // in take their sorted place.
    setDynamicSortFilter(true);
}

// Null while there is no source model or it is of another class; lessThan and filterAcceptsRow
// both handle that case.
const ReaderTableModel* ReaderListOrder::rows() const {
    return qobject_cast<const ReaderTableModel*>(sourceModel());
}

void ReaderListOrder::setFilterText(const QString& text) {
    const std::string trimmed = text.trimmed().toStdString();
    std::string lower;
    lower.reserve(trimmed.size());
    for (const char c : trimmed) {
        lower += Lower(c);
    }
    // Only blanks or letter case changed, as from "abc" to " ABC ": the same rows match, so the
    // text is kept but the rows are not filtered again.
    if (lower == filter_) {
        filterText_ = text;
        return;
    }
    filterText_ = text;
    filter_ = std::move(lower);
    // This runs filterAcceptsRow again, which reads filter_, so filter_ must hold the new value by
    // now.
    invalidateRowsFilter();
}

// Both indexes are those of the source model, so their rows address the table directly, without
// mapping.
bool ReaderListOrder::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const ReaderTableModel* model = rows();
    if (model == nullptr) {
        return QSortFilterProxyModel::lessThan(left, right);
    }
    const core::ReaderTable& table = model->table();
    const auto col = static_cast<std::size_t>(left.column());
    const std::string& a = table.Row(static_cast<std::size_t>(left.row()))[col];
    const std::string& b = table.Row(static_cast<std::size_t>(right.row()))[col];
    return readerCellLess(col, a, b);
}

bool ReaderListOrder::filterAcceptsRow(int sourceRow, const QModelIndex& /*sourceParent*/) const {
    if (filter_.empty()) {
        return true;
    }
    const ReaderTableModel* model = rows();
    // A row that the table does not hold is let through instead of being read past the end.
    if (model == nullptr || sourceRow < 0 ||
        static_cast<std::size_t>(sourceRow) >= model->table().Size()) {
        return true;
    }
    return readerRowMatches(model->table().Row(static_cast<std::size_t>(sourceRow)), filter_);
}

ReaderListView::ReaderListView(QTableView& view, ReaderTableModel& rows, QObject* parent)
    : QObject(parent), view_(view), rows_(rows), order_(new ReaderListOrder(this)) {
    rows_.attach(view_, order_);
    // Until a heading is clicked the list keeps the table's order (arrival).
    view_.horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Switching sorting on sorts at once by the header's current section, so the indicator must
    // already be at -1 here. It also shows the sort arrow, which is why the next line hides it
    // again.
    view_.setSortingEnabled(true);
    view_.horizontalHeader()->setSortIndicatorShown(false);
    connect(view_.horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
            [this](int section) { view_.horizontalHeader()->setSortIndicatorShown(section >= 0); });

    // The row in the view is not the row in the table once the list is sorted or filtered, so the
    // position is translated before it is sent out.
    connect(&view_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (const auto position = tablePositionOf(index.row())) {
            emit aimRequested(*position);
        }
    });
    view_.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&view_, &QWidget::customContextMenuRequested, this, &ReaderListView::showContextMenu);

    auto* copy = new QAction(&view_);
    copy->setShortcut(QKeySequence::Copy);
    // The shortcut works only while the table itself has the focus, so Ctrl+C in the window's edit
    // boxes still copies their own text.
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, [this] { copySelected(); });
    view_.addAction(copy);
}

void ReaderListView::setFilterText(const QString& text) {
    order_->setFilterText(text);
}

std::size_t ReaderListView::listedRows() const {
    return rows_.table().Size();
}

std::size_t ReaderListView::shownRows() const {
    return static_cast<std::size_t>(order_->rowCount());
}

QString ReaderListView::countText() const {
    // Trimmed as in setFilterText, so a filter of blanks alone counts as no filter.
    if (order_->filterText().trimmed().isEmpty()) {
        return ListViewTexts::tr("共 %1 台").arg(listedRows());
    }
    return ListViewTexts::tr("共 %1 台（筛选出 %2 台）").arg(listedRows()).arg(shownRows());
}

// Goes from the sorted and filtered view back to the table. A row outside the view, such as the -1
// that showContextMenu passes, gives an invalid index and so nullopt.
std::optional<std::size_t> ReaderListView::tablePositionOf(int viewRow) const {
    const QModelIndex own = order_->mapToSource(order_->index(viewRow, 0));
    if (!own.isValid()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(own.row());
}

// Takes the selection from the table, not from the view, and puts the heading line before the row.
std::string ReaderListView::selectedRowsText() const {
    const core::ReaderRow* selected = rows_.table().Selected();
    if (selected == nullptr) {
        return {};
    }
    return readerRowsText({selected});
}

// The pointers lead into the table itself, so they must be used before the table changes;
// exportCsv turns them into text at once.
std::vector<const core::ReaderRow*> ReaderListView::shownRowsInOrder() const {
    std::vector<const core::ReaderRow*> rows;
    const int count = order_->rowCount();
    rows.reserve(static_cast<std::size_t>(count));
    for (int row = 0; row < count; ++row) {
        if (const auto position = tablePositionOf(row)) {
            rows.push_back(&rows_.table().Row(*position));
        }
    }
    return rows;
}

bool ReaderListView::copySelected() {
    const std::string text = selectedRowsText();
    // Any selected row brings at least the heading line, so empty text means that nothing is
    // selected; the clipboard then keeps what it held.
    if (text.empty()) {
        return false;
    }
    QGuiApplication::clipboard()->setText(Text(text));
    return true;
}

// Writes what the operator sees: the filtered rows in their sorted order. The file is opened
// without the text flag, so the "\r\n" of the CSV is not translated again on Windows.
bool ReaderListView::exportCsv(const QString& path, QString* error) const {
    QFile file(path);
    const std::string csv = readerRowsCsv(shownRowsInOrder());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(csv.data(), static_cast<qint64>(csv.size())) !=
            static_cast<qint64>(csv.size()) ||
        !file.flush()) {
        if (error != nullptr) {
            *error = file.errorString();
        }
        return false;
    }
    return true;
}

QMenu* ReaderListView::contextMenuFor(int viewRow) {
    if (menu_ == nullptr) {
        menu_ = new QMenu(&view_);
    }
    // One menu is used again for each request. Clearing it deletes the old actions together with
    // their connections, so a click never runs the handlers of an earlier row.
    menu_->clear();
    const std::optional<std::size_t> position = tablePositionOf(viewRow);
    QAction* aim = menu_->addAction(ListViewTexts::tr("设为当前读卡器"));
    QAction* settings = menu_->addAction(ListViewTexts::tr("更改参数并更新至读卡器"));
    QAction* copy = menu_->addAction(ListViewTexts::tr("复制"));
    copy->setShortcut(QKeySequence::Copy);
    menu_->addSeparator();
    QAction* exportRows = menu_->addAction(ListViewTexts::tr("导出CSV..."));
    for (QAction* action : {aim, settings, copy}) {
        action->setEnabled(position.has_value());
    }
    // Export concerns the whole list, so it depends on whether any row is shown and not on the row
    // under the pointer.
    exportRows->setEnabled(order_->rowCount() > 0);
    if (position) {
        // The table position is fixed when the menu is built. Only aiming uses it; settings and
        // copy work on the selected row, so showContextMenu selects the row before it calls this.
        const std::size_t at = *position;
        connect(aim, &QAction::triggered, this, [this, at] { emit aimRequested(at); });
        connect(settings, &QAction::triggered, this, [this] { emit settingsRequested(); });
        connect(copy, &QAction::triggered, this, [this] { copySelected(); });
    }
    connect(exportRows, &QAction::triggered, this, [this] { emit exportRequested(); });
    return menu_;
}

void ReaderListView::showContextMenu(const QPoint& at) {
    const QModelIndex index = view_.indexAt(at);
    // The menu acts on the row under the pointer, which the press has selected: the parameter
    // dialog then opens for the same row as the button would.
    if (index.isValid()) {
        view_.selectionModel()->select(
            index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // The point is relative to the viewport, not to the view with its headers, so the viewport has
    // to map it. popup() returns at once, and the menu lives on as a child of the view.
    contextMenuFor(index.isValid() ? index.row() : -1)->popup(view_.viewport()->mapToGlobal(at));
}

}  // namespace t55::ui
