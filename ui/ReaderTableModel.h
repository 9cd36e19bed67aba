// The reader list's model: the reader table as the reader list shows it, with the view's selection
// and the table's kept the same.
#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <cstddef>
#include <optional>
#include <vector>

#include "core/ReaderTable.h"

class QAbstractItemView;
class QAbstractProxyModel;
class QItemSelection;
class QItemSelectionModel;

namespace t55::ui {

// Owns the reader table and tells attached views of every change row by row (a replaced row is
// removed where it was, the new one inserted at the end; clearing resets), so a burst of
// thousands of reports never makes a view reread the whole list, and Qt's selection moves with
// the rows it marks.
//
// The selection lives in two places: the view's selection model, where the operator's click
// lands, and the table, which later actions read. A click is copied into the table. The table's
// rules win after every change: a replaced or deleted selected row leaves no row selected, even
// where the view would have moved its selection to a neighbour.
class ReaderTableModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit ReaderTableModel(QObject* parent = nullptr);

    const core::ReaderTable& table() const { return table_; }

    // Shows the rows in `view` and follows its selection. One view at a time. With `order`, the
    // view shows the rows through that sorting or filtering proxy (whose source is this model),
    // and its rows are mapped back, so that the table's selection stays a table position.
    void attach(QAbstractItemView& view, QAbstractProxyModel* order = nullptr);

    // Makes the table an empty one of at most `maxRows` rows.
    void setMaxRows(std::size_t maxRows);
    // False when the list was full and the reader new: it is not listed, only counted, and
    // from then on every cell and the header carry a tool tip that says how many were left out.
    bool addOrReplace(core::ReaderRow row);
    // As addOrReplace for each in order, with one insertion told for every run of new readers.
    void addOrReplaceAll(std::vector<core::ReaderRow> rows);
    void clear();
    // Deletes the selected row; false (and no change) when no row is selected.
    bool deleteSelected();
    // Selects one row, or none, in the table and in the attached view.
    void select(std::optional<std::size_t> position);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The tool tip of the list once readers were left out of it; empty before.
    QString droppedNotice() const;

private:
    void viewSelectionChanged();
    // Makes the view's selection (and current row) the table's.
    void showTableSelection();
    // The view's index of a table position, and the table position of a view's row.
    QModelIndex viewIndex(int row) const;
    std::optional<std::size_t> tablePosition(const QModelIndex& viewIndex) const;

    core::ReaderTable table_;
    // The rows the views have been told about. It differs from the table's size only inside a
    // change, between the table's step and the signal that announces it.
    int shownRows_ = 0;
    QPointer<QItemSelectionModel> selection_;
    QPointer<QAbstractProxyModel> order_;
    bool changing_ =
        false;  // the view's own selection moves during a change are not the operator's
};

}  // namespace t55::ui
