// The reader list as the operator works with it: sorted by a clicked heading, filtered by a text,
// copied, exported, and used to aim the commands at one reader. Sorting and filtering are views
// over the reader table: its own order, and the row the buttons take as selected, stay the
// table's.
#pragma once

#include <QObject>
#include <QSortFilterProxyModel>
#include <QString>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/ReaderTable.h"

class QAction;
class QMenu;
class QPoint;
class QTableView;

namespace t55::ui {

class ReaderTableModel;

// True when cell `a` of `column` comes before cell `b`: the columns of dotted or dashed decimal
// numbers (machine number, addresses, port, serial ...) by their numbers, the others by text.
bool readerCellLess(std::size_t column, const std::string& a, const std::string& b);
// True when the filter text (already trimmed, not empty) occurs in some cell of the row, in any
// letter case; a number column also matches without its leading zeros ("10.0.0.7" finds
// "010.000.000.007").
bool readerRowMatches(const core::ReaderRow& row, const std::string& filter);

// Rows as `t55ctl search` prints them: the captions, then each row, cells split by tabs.
std::string readerRowsText(const std::vector<const core::ReaderRow*>& rows);
// The same rows as CSV for a spreadsheet: UTF-8 with its byte-order mark, CRLF line ends,
// fields quoted where they need it.
std::string readerRowsCsv(const std::vector<const core::ReaderRow*>& rows);

// Sorts and filters the rows of a ReaderTableModel without touching the table.
class ReaderListOrder final : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit ReaderListOrder(QObject* parent = nullptr);

    void setFilterText(const QString& text);
    const QString& filterText() const { return filterText_; }

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    const ReaderTableModel* rows() const;

    QString filterText_;
    std::string filter_;  // trimmed, UTF-8, letters in lower case
};

class ReaderListView final : public QObject {
    Q_OBJECT

public:
    // Puts `rows` into `view` through a sorting and filtering order, and gives the view its
    // heading clicks, double-click and context menu. Both must outlive this object.
    ReaderListView(QTableView& view, ReaderTableModel& rows, QObject* parent = nullptr);

    ReaderListOrder& order() { return *order_; }
    void setFilterText(const QString& text);
    // The rows listed, and of those the ones the filter lets through.
    std::size_t listedRows() const;
    std::size_t shownRows() const;
    // "共 N 台", with the shown count while a filter is set.
    QString countText() const;

    // The table's selected row (the one the buttons act on), as text to paste.
    std::string selectedRowsText() const;
    // Every row the view shows, in the view's order.
    std::vector<const core::ReaderRow*> shownRowsInOrder() const;
    // Copies the selected row to the clipboard; false when none is selected.
    bool copySelected();
    // Writes the shown rows to `path` as CSV; false with `error` set when it cannot.
    bool exportCsv(const QString& path, QString* error) const;

    // The context menu of the row at `viewRow` as it is offered (for a test to look at).
    QMenu* contextMenuFor(int viewRow);

signals:
    // The operator asks to aim the commands at the reader at table position `position`.
    void aimRequested(std::size_t position);
    // The operator asks for the parameter dialog of the table's selected row.
    void settingsRequested();
    // The operator asks to export the shown rows.
    void exportRequested();

private:
    std::optional<std::size_t> tablePositionOf(int viewRow) const;
    void showContextMenu(const QPoint& at);

    QTableView& view_;
    ReaderTableModel& rows_;
    ReaderListOrder* order_;
    QMenu* menu_ = nullptr;
};

}  // namespace t55::ui
