// The traffic log's window.
#include "ui/TrafficLogWindow.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "core/Ipv4Address.h"
#include "ui/TrafficLogExport.h"

namespace t55::ui {

namespace {

// Puts the traffic log's table model behind a window with filter fields, pause, clear and export.
// A timer that runs only while the window is shown pulls new entries in through refresh, while
// edits to the fields reach the model through applyFilter; both end by renewing the counts under
// the table. The widgets themselves hold the filter state, so the setters change a widget first
// and then apply what it says. An export gathers pointers into the log, turns them into bytes in
// memory and writes those in one go.
bool WriteFile(const QString& path, const QByteArray& bytes, QString* error) {
    QFile file(path);
    // The tests stop at the first failure, so errorString speaks of the step that failed. The
    // flush belongs to them because write may only fill QFile's buffer: a full disk could
    // otherwise come to light after true was returned.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size() || !file.flush()) {
        if (error != nullptr) {
            *error = file.errorString();
        }
        return false;
    }
    return true;
}

}  // namespace

QString trafficExportFileName(const QDateTime& at, bool csv) {
    return QStringLiteral("t55console-log-") + at.toString(QStringLiteral("yyyyMMdd-HHmmss")) +
           (csv ? QStringLiteral(".csv") : QStringLiteral(".jsonl"));
}

TrafficLogWindow::TrafficLogWindow(session::TrafficLog& log, QWidget* parent)
    : TrafficLogWindow(log, std::nullopt, parent) {}

TrafficLogWindow::TrafficLogWindow(session::TrafficLog& log,
                                   const std::optional<std::filesystem::path>& journal,
                                   QWidget* parent)
    : QWidget(parent, Qt::Window),
      model_(new TrafficLogModel(log, this)),
      journal_(journal ? new JournalLogModel(*journal, this) : nullptr),
      readerEdit_(new QLineEdit(this)),
      kindBox_(new QComboBox(this)),
      searchEdit_(new QLineEdit(this)),
      pauseButton_(new QPushButton(tr("暂停"), this)),
      view_(new QTableView(this)),
      summary_(new QLabel(this)),
      newRowsButton_(new QPushButton(this)),
      refreshTimer_(new QTimer(this)),
      filterTimer_(new QTimer(this)) {
    setWindowTitle(tr("通信记录"));
    setObjectName(QStringLiteral("TrafficLogWindow"));
    resize(1100, 600);

    readerEdit_->setPlaceholderText(tr("读卡器地址"));
    readerEdit_->setClearButtonEnabled(true);
    kindBox_->addItem(tr("全部类型"), QString());
    for (const QString& name : TrafficKindNames()) {
        kindBox_->addItem(name, name);
    }
    searchEdit_->setPlaceholderText(tr("搜索"));
    searchEdit_->setClearButtonEnabled(true);
    pauseButton_->setCheckable(true);
    auto* const clearButton = new QPushButton(tr("清空"), this);
    auto* const exportButton = new QPushButton(tr("导出"), this);
    auto* const exportMenu = new QMenu(exportButton);
    exportMenu->addAction(tr("导出全部为 CSV..."), this,
                          [this] { chooseExport(true, TrafficExportScope::Kept); });
    exportMenu->addAction(tr("导出筛选结果为 CSV..."), this,
                          [this] { chooseExport(true, TrafficExportScope::Shown); });
    exportMenu->addAction(tr("导出全部为 JSON 行..."), this,
                          [this] { chooseExport(false, TrafficExportScope::Kept); });
    exportMenu->addAction(tr("导出筛选结果为 JSON 行..."), this,
                          [this] { chooseExport(false, TrafficExportScope::Shown); });
    exportButton->setMenu(exportMenu);

    if (journal_ != nullptr) {
        view_->setModel(journal_);
        connect(journal_, &JournalLogModel::settled, this, &TrafficLogWindow::updateSummary);
        connect(journal_, &JournalLogModel::exported, this, [this](bool ok, const QString& error) {
            if (!ok) {
                QMessageBox::warning(this, tr("导出通信记录"), tr("无法写入文件：") + error);
            }
        });
    } else {
        view_->setModel(model_);
    }
    // The view opens at the newest row and stays with the newest while it is at the end; once the
    // operator scrolls up to read, it stays where it was, and a button counts what came since.
    QScrollBar* const bar = view_->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        following_ = value == bar->maximum();
        if (following_) {
            forgetUnseen();
        }
    });
    connect(bar, &QScrollBar::rangeChanged, this, &TrafficLogWindow::follow);
    QAbstractItemModel* const shown = view_->model();
    connect(shown, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { countUnseen(last - first + 1); });
    connect(shown, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex&, int first, int last) { keepPlace(first, last); });
    connect(shown, &QAbstractItemModel::modelReset, this, &TrafficLogWindow::forgetUnseen);
    newRowsButton_->setObjectName(QStringLiteral("newRowsButton"));
    newRowsButton_->hide();
    connect(newRowsButton_, &QPushButton::clicked, this, &TrafficLogWindow::goToNewest);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setWordWrap(false);
    view_->verticalHeader()->hide();
    // Fixed heights and widths: measuring 100,000 rows' contents would cost more than the log.
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    view_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    view_->horizontalHeader()->setStretchLastSection(true);
    const int widths[] = {170, 70, 170, 240, 380, 160};
    for (int column = 0; column < static_cast<int>(std::size(widths)); ++column) {
        view_->setColumnWidth(column, widths[column]);
    }

    auto* const filters = new QHBoxLayout;
    filters->addWidget(new QLabel(tr("读卡器:"), this));
    filters->addWidget(readerEdit_);
    filters->addWidget(new QLabel(tr("类型:"), this));
    filters->addWidget(kindBox_);
    filters->addWidget(new QLabel(tr("搜索:"), this));
    filters->addWidget(searchEdit_, 1);
    filters->addWidget(pauseButton_);
    filters->addWidget(clearButton);
    filters->addWidget(exportButton);
    auto* const layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(view_, 1);
    auto* const bottom = new QHBoxLayout;
    bottom->addWidget(summary_, 1);
    bottom->addWidget(newRowsButton_);
    layout->addLayout(bottom);

    // Typing refilters once the operator pauses, not at every key over 100,000 entries.
    filterTimer_->setSingleShot(true);
    filterTimer_->setInterval(200);
    connect(filterTimer_, &QTimer::timeout, this, &TrafficLogWindow::applyFilter);
    connect(readerEdit_, &QLineEdit::textChanged, filterTimer_, qOverload<>(&QTimer::start));
    connect(searchEdit_, &QLineEdit::textChanged, filterTimer_, qOverload<>(&QTimer::start));
    connect(kindBox_, &QComboBox::currentIndexChanged, this, &TrafficLogWindow::applyFilter);
    connect(pauseButton_, &QPushButton::toggled, this, &TrafficLogWindow::setPaused);
    connect(clearButton, &QPushButton::clicked, this, &TrafficLogWindow::clearLog);

    refreshTimer_->setInterval(kRefreshMs);
    connect(refreshTimer_, &QTimer::timeout, this, &TrafficLogWindow::refresh);
    updateSummary();
}

void TrafficLogWindow::follow() {
    const bool paused = journal_ != nullptr ? journal_->paused() : model_->paused();
    if (following_ && !paused) {
        QScrollBar* const bar = view_->verticalScrollBar();
        bar->setValue(bar->maximum());
        following_ = true;
    }
}

void TrafficLogWindow::countUnseen(int rows) {
    if (following_) {
        return;
    }
    unseen_ += rows;
    newRowsButton_->setText(tr("%1 条新记录 ↓").arg(unseen_));
    newRowsButton_->show();
}

// Rows the ring let go of leave from the top: the rows the operator reads stay in view.
void TrafficLogWindow::keepPlace(int first, int last) {
    if (following_ || first != 0) {
        return;
    }
    QScrollBar* const bar = view_->verticalScrollBar();
    const int rowHeight = std::max(1, view_->verticalHeader()->defaultSectionSize());
    const int rows = last - first + 1;
    bar->setValue(bar->value() - (view_->verticalScrollMode() == QAbstractItemView::ScrollPerItem
                                      ? rows
                                      : rows * rowHeight));
}

void TrafficLogWindow::forgetUnseen() {
    unseen_ = 0;
    newRowsButton_->hide();
}

void TrafficLogWindow::goToNewest() {
    following_ = true;
    QScrollBar* const bar = view_->verticalScrollBar();
    bar->setValue(bar->maximum());
    forgetUnseen();
}

// Catches up before starting the timer, so the operator does not look at old rows for the first
// interval.
void TrafficLogWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
    refreshTimer_->start();
}

void TrafficLogWindow::hideEvent(QHideEvent* event) {
    refreshTimer_->stop();
    QWidget::hideEvent(event);
}

void TrafficLogWindow::setReaderFilter(const QString& address) {
    readerEdit_->setText(address);
    // A changed text has just started filterTimer_ through textChanged. applyFilter stops it, so
    // the same filter is not applied again 200 ms later.
    applyFilter();
}

// findData gives -1 for a name the box does not offer, and the choice then falls back to index 0,
// every kind. A changed index already applies the filter through its signal; the call at the end
// covers an index that stayed the same.
void TrafficLogWindow::setKindFilter(const QString& kindName) {
    const int index = kindBox_->findData(kindName);
    kindBox_->setCurrentIndex(index < 0 ? 0 : index);
    applyFilter();
}

void TrafficLogWindow::setSearchText(const QString& text) {
    searchEdit_->setText(text);
    applyFilter();
}

void TrafficLogWindow::setPaused(bool paused) {
    if (pauseButton_->isChecked() != paused) {
        pauseButton_->setChecked(paused);  // comes back here through toggled
        return;
    }
    pauseButton_->setText(paused ? tr("继续") : tr("暂停"));
    model_->setPaused(paused);
    if (journal_ != nullptr) {
        journal_->setPaused(paused);
    }
    updateSummary();
}

void TrafficLogWindow::clearLog() {
    forgetUnseen();
    model_->clear();
    if (journal_ != nullptr) {
        journal_->clear();
    }
    updateSummary();
}

void TrafficLogWindow::refresh() {
    if (journal_ != nullptr) {
        journal_->refresh();
    } else {
        model_->refresh();
    }
    follow();
    updateSummary();
}

void TrafficLogWindow::applyFilter() {
    filterTimer_->stop();
    TrafficFilter filter;
    const QString address = readerEdit_->text().trimmed();
    if (!address.isEmpty()) {
        filter.reader =
            core::Ipv4Address::Parse(address.toStdString(), core::LeadingZeros::Decimal);
    }
    // A text that is no address yet (still being typed) filters nothing, and says so.
    readerEdit_->setStyleSheet(!address.isEmpty() && !filter.reader
                                   ? QStringLiteral("QLineEdit { color: red; }")
                                   : QString());
    filter.kind = kindBox_->currentData().toString();
    filter.search = searchEdit_->text();
    // A new filter opens at its newest row.
    following_ = true;
    forgetUnseen();
    if (journal_ != nullptr) {
        journal_->setFilter(std::move(filter));
    } else {
        model_->setFilter(std::move(filter));
    }
    updateSummary();
    emit filtersChanged();
}

// The text as typed, with its blanks and even when it is no full address, so handing it to
// setReaderFilter later brings back the same field.
QString TrafficLogWindow::readerFilter() const {
    return readerEdit_->text();
}

QString TrafficLogWindow::kindFilter() const {
    return kindBox_->currentData().toString();
}

QString TrafficLogWindow::searchText() const {
    return searchEdit_->text();
}

void TrafficLogWindow::updateSummary() {
    if (journal_ != nullptr) {
        QString text = journal_->failure().isEmpty()
                           ? tr("记录 %1 条，显示 %2 条")
                                 .arg(static_cast<qlonglong>(journal_->total()))
                                 .arg(journal_->rowCount())
                           : tr("无法读取记录文件：%1").arg(journal_->failure());
        if (journal_->paused()) {
            text += tr("（已暂停）");
        }
        summary_->setText(text);
        return;
    }
    const session::TrafficLog& log = model_->log();
    QString text = tr("保留 %1 条，显示 %2 条")
                       .arg(static_cast<qulonglong>(log.size()))
                       .arg(model_->rowCount());
    if (log.dropped() > 0) {
        text += tr("，最早的 %1 条已丢弃").arg(static_cast<qulonglong>(log.dropped()));
    }
    if (model_->paused()) {
        text += tr("（已暂停）");
    }
    summary_->setText(text);
}

// Gathers what an export writes without copying entries. The pointers lead into the log and hold
// only as long as it keeps those entries, so they are to be used up before the log records more or
// is cleared.
std::vector<const session::TrafficEntry*> TrafficLogWindow::entries(
    TrafficExportScope scope) const {
    std::vector<const session::TrafficEntry*> out;
    if (scope == TrafficExportScope::Kept) {
        const session::TrafficLog& log = model_->log();
        out.reserve(log.size());
        for (std::size_t i = 0; i < log.size(); ++i) {
            out.push_back(&log.at(i));
        }
        return out;
    }
    for (int row = 0; row < model_->rowCount(); ++row) {
        // A row whose entry the log let go of since the last batch has nothing to write.
        if (model_->entryKept(row)) {
            out.push_back(&model_->entryAt(row));
        }
    }
    return out;
}

// The whole content is built before WriteFile opens and truncates the path, so a failure while
// building it leaves an existing file as it was.
bool TrafficLogWindow::exportCsv(const QString& path, TrafficExportScope scope,
                                 QString* error) const {
    return WriteFile(path, TrafficCsv(entries(scope)), error);
}

bool TrafficLogWindow::exportJsonLines(const QString& path, TrafficExportScope scope,
                                       QString* error) const {
    return WriteFile(path, TrafficJsonLines(entries(scope)), error);
}

void TrafficLogWindow::chooseExport(bool csv, TrafficExportScope scope) {
    const QString path = QFileDialog::getSaveFileName(
        this, tr("导出通信记录"), trafficExportFileName(QDateTime::currentDateTime(), csv),
        csv ? tr("CSV 文件 (*.csv)") : tr("JSON 行 (*.jsonl *.json)"));
    if (path.isEmpty()) {
        return;
    }
    if (journal_ != nullptr) {
        // Written by the journal's worker; a failure is told when it is done.
        journal_->exportTo(path, csv, scope == TrafficExportScope::Shown);
        return;
    }
    QString error;
    const bool written =
        csv ? exportCsv(path, scope, &error) : exportJsonLines(path, scope, &error);
    if (!written) {
        QMessageBox::warning(this, tr("导出通信记录"), tr("无法写入文件：") + error);
    }
}

}  // namespace t55::ui
