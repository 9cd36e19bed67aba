// The reader list's model.
#include "ui/ReaderTableModel.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <utility>

#include "net/Logging.h"
#include "ui/Language.h"

namespace t55::ui {

namespace {

// This file's captions; the catalogue files them under this name.
struct ListTexts {
    Q_DECLARE_TR_FUNCTIONS(ListTexts)
};

// Marks the span of a change, also when the change fails half-way.
class Changing {
public:
    // Keeps the former value because spans nest: addOrReplaceAll holds one while addOrReplace
    // opens and closes its own, and the inner end must leave the flag true until the outer one
    // finishes.
    explicit Changing(bool& flag) : flag_(flag), was_(std::exchange(flag, true)) {}
    ~Changing() { flag_ = was_; }
    Changing(const Changing&) = delete;
    Changing& operator=(const Changing&) = delete;

private:
    bool& flag_;
    bool was_;
};

int ToRow(std::size_t position) {
    return static_cast<int>(position);
}

}  // namespace

ReaderTableModel::ReaderTableModel(QObject* parent) : QAbstractTableModel(parent) {}

// Attaching again moves the model to another view: the former selection is no longer listened to,
// and the table's selection is pushed into the new one.
void ReaderTableModel::attach(QAbstractItemView& view, QAbstractProxyModel* order) {
    if (selection_) {
        disconnect(selection_, nullptr, this, nullptr);
    }
    order_ = order;
    if (order != nullptr) {
        order->setSourceModel(this);
        view.setModel(order);
    } else {
        view.setModel(this);
    }
    // Setting a model gives the view a new selection model, so the pointer can be taken only now;
    // one fetched before setModel would watch a selection the view no longer uses.
    selection_ = view.selectionModel();
    connect(selection_, &QItemSelectionModel::selectionChanged, this,
            [this] { viewSelectionChanged(); });
    showTableSelection();
}

void ReaderTableModel::setMaxRows(std::size_t maxRows) {
    {
        const Changing changing(changing_);
        beginResetModel();
        table_ = core::ReaderTable(maxRows);
        shownRows_ = 0;
        endResetModel();
    }
    showTableSelection();
}

bool ReaderTableModel::addOrReplace(core::ReaderRow row) {
    {
        const Changing changing(changing_);
        // Looked up before the row is moved away and before the table changes, because the removal
        // must be announced at the old position.
        const std::optional<std::size_t> replaced = table_.Find(row[core::column::kSerial]);
        if (!replaced && table_.Full()) {
            table_.AddOrReplace(std::move(row));  // counts the drop, changes nothing
            const std::size_t dropped = table_.Dropped();
            // Warns at the first drop and then at 10,000, 20,000 and so on, so a burst of new
            // readers does not flood the log.
            if (dropped == 1 || dropped % 10'000 == 0) {
                qCWarning(net::lcReceive).nospace()
                    << "the reader list is full (" << table_.MaxRows()
                    << " rows): new readers are not listed, " << dropped << " so far";
            }
            if (dropped == 1) {
                // The tool tips appear; views reread them only when told.
                emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
                if (shownRows_ > 0) {
                    emit dataChanged(index(0, 0), index(shownRows_ - 1, columnCount() - 1),
                                     {Qt::ToolTipRole});
                }
            }
            return false;
        }
        if (replaced) {
            // With 5 rows and the match at position 2, the views are told that row 2 goes,
            // shownRows_ falls to 4, then row 4 is inserted and it is 5 again.
            beginRemoveRows(QModelIndex(), ToRow(*replaced), ToRow(*replaced));
        }
        // One step of the table both removes and appends; until the insertion is announced the
        // views see one row less, which is exactly the table without its new last row.
        table_.AddOrReplace(std::move(row));
        if (replaced) {
            --shownRows_;
            endRemoveRows();
        }
        beginInsertRows(QModelIndex(), shownRows_, shownRows_);
        ++shownRows_;
        endInsertRows();
    }
    showTableSelection();
    return true;
}

void ReaderTableModel::addOrReplaceAll(std::vector<core::ReaderRow> rows) {
    {
        const Changing changing(changing_);
        // New readers are appended to the table at once and told to the views together; rows
        // past shownRows_ are not yet seen, as in addOrReplace.
        int unannounced = 0;
        // With shownRows_ at 5 and 3 rows waiting, rows 5 to 7 are announced and the count becomes
        // 8; with none waiting it does nothing.
        const auto announce = [&] {
            if (unannounced > 0) {
                beginInsertRows(QModelIndex(), shownRows_, shownRows_ + unannounced - 1);
                shownRows_ += unannounced;
                endInsertRows();
                unannounced = 0;
            }
        };
        for (core::ReaderRow& row : rows) {
            // A serial that comes twice in one batch is found here the second time, as the first
            // is already in the table, and takes the replacing path. A full table goes that way
            // too, so addOrReplace alone counts drops and raises the warning.
            if (!table_.Full() && !table_.Find(row[core::column::kSerial])) {
                table_.AddOrReplace(std::move(row));
                ++unannounced;
                continue;
            }
            // A replacement moves a row the views must already know of.
            announce();
            addOrReplace(std::move(row));
        }
        announce();
    }
    showTableSelection();
}

QString ReaderTableModel::droppedNotice() const {
    if (table_.Dropped() == 0) {
        return {};
    }
    return ListTexts::tr("列表已满（%1 行），另有 %2 台新读卡器未列出")
        .arg(table_.MaxRows())
        .arg(table_.Dropped());
}

void ReaderTableModel::clear() {
    {
        const Changing changing(changing_);
        beginResetModel();
        table_.Clear();
        shownRows_ = 0;
        endResetModel();
    }
    showTableSelection();
}

bool ReaderTableModel::deleteSelected() {
    const std::optional<std::size_t> position = table_.SelectedPosition();
    if (!position) {
        return false;
    }
    {
        // While the row goes, the view may select a neighbour; the flag keeps viewSelectionChanged
        // from copying that into the table, so the next delete cannot hit a row nobody chose.
        const Changing changing(changing_);
        beginRemoveRows(QModelIndex(), ToRow(*position), ToRow(*position));
        table_.DeleteSelected();
        --shownRows_;
        endRemoveRows();
    }
    showTableSelection();
    return true;
}

// The table is set first and the view follows. A row hidden by the filter does not stay selected:
// showTableSelection takes the choice back from the table.
void ReaderTableModel::select(std::optional<std::size_t> position) {
    table_.Select(position);
    showTableSelection();
}

// Copies the operator's choice into the table, ignoring moves made while changing_ is set. The
// first selected cell stands for its row; no selected cell means no selected row.
void ReaderTableModel::viewSelectionChanged() {
    if (changing_ || !selection_) {
        return;
    }
    const QModelIndexList selected = selection_->selectedIndexes();
    table_.Select(selected.isEmpty() ? std::nullopt : tablePosition(selected.constFirst()));
}

// Invalid when the proxy filters the row out, which showTableSelection relies on.
QModelIndex ReaderTableModel::viewIndex(int row) const {
    const QModelIndex own = index(row, 0);
    return order_ ? order_->mapFromSource(own) : own;
}

std::optional<std::size_t> ReaderTableModel::tablePosition(const QModelIndex& viewIndex) const {
    const QModelIndex own = order_ ? order_->mapToSource(viewIndex) : viewIndex;
    if (!own.isValid()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(own.row());
}

void ReaderTableModel::showTableSelection() {
    if (!selection_) {
        return;
    }
    // The calls below make the selection model signal back; the flag stops that echo from writing
    // to the table.
    const Changing changing(changing_);
    const std::optional<std::size_t> position = table_.SelectedPosition();
    if (!position) {
        // The view may have moved its selection to the neighbour of a removed row.
        if (selection_->hasSelection() || selection_->currentIndex().isValid()) {
            selection_->clear();
        }
        return;
    }
    const QModelIndex shown = viewIndex(ToRow(*position));
    if (!shown.isValid()) {
        // A filter hides the row: what the operator cannot see is not what the buttons act on.
        table_.Select(std::nullopt);
        if (selection_->hasSelection()) {
            selection_->clear();
        }
        return;
    }
    // The selection is touched only when it differs, so repeated calls leave an already matching
    // view alone.
    const QModelIndexList rows = selection_->selectedRows();
    if (rows.size() != 1 || rows.constFirst().row() != shown.row()) {
        selection_->select(shown, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // NoUpdate moves the current row alone, leaving the selection just made as it is.
    if (selection_->currentIndex().row() != shown.row()) {
        selection_->setCurrentIndex(shown, QItemSelectionModel::NoUpdate);
    }
}

// Answers with the announced rows rather than the table's size: during a batch the table is
// already longer, and views must not see rows before their insertion is signalled.
int ReaderTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : shownRows_;
}

int ReaderTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(core::kReaderColumns);
}

QVariant ReaderTableModel::data(const QModelIndex& index, int role) const {
    // The notice is built at each request, so its count is current although the change is
    // signalled only at the first drop.
    if (role == Qt::ToolTipRole && index.isValid() && table_.Dropped() > 0) {
        return droppedNotice();
    }
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= shownRows_ ||
        index.column() >= static_cast<int>(core::kReaderColumns)) {
        return {};
    }
    const core::ReaderRow& row = table_.Row(static_cast<std::size_t>(index.row()));
    return QString::fromStdString(row[static_cast<std::size_t>(index.column())]);
}

QVariant ReaderTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::ToolTipRole && table_.Dropped() > 0) {
        return droppedNotice();
    }
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < static_cast<int>(core::kReaderColumns)) {
        const std::string_view caption =
            core::kReaderColumnHeads[static_cast<std::size_t>(section)].caption;
        return columnHeading(caption);
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags ReaderTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

}  // namespace t55::ui
