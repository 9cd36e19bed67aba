// The traffic log's window: a table of every datagram received and sent, filtered by reader and
// kind and searched, paused, cleared, exported. Non-modal, beside the main window.
#pragma once

#include <QDateTime>
#include <QString>
#include <QWidget>
#include <filesystem>
#include <optional>
#include <vector>

#include "session/TrafficLog.h"
#include "ui/JournalLogModel.h"
#include "ui/TrafficLogModel.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;

namespace t55::ui {

enum class TrafficExportScope {
    Kept,   // every entry the log keeps
    Shown,  // the rows the filter lets through
};

// The name the export dialog offers: the program, the log and the moment, e.g.
// "t55console-log-20270104-182807.csv" (".jsonl" for JSON lines).
QString trafficExportFileName(const QDateTime& at, bool csv);

class TrafficLogWindow final : public QWidget {
    Q_OBJECT

public:
    // How often new entries are taken up: a burst costs one batch of rows, not a row a datagram.
    static constexpr int kRefreshMs = 250;

    // `log` must outlive the window.
    explicit TrafficLogWindow(session::TrafficLog& log, QWidget* parent = nullptr);
    // With a journal, the window shows it instead of the ring: every run's datagrams. The ring
    // still serves the exports of what it keeps when there is none.
    TrafficLogWindow(session::TrafficLog& log, const std::optional<std::filesystem::path>& journal,
                     QWidget* parent = nullptr);

    TrafficLogModel& model() { return *model_; }
    // Null without a journal.
    JournalLogModel* journalModel() const { return journal_; }
    // True while the view follows the newest rows: it is at the end and not paused.
    bool following() const { return following_; }
    QTableView* view() const { return view_; }
    // Shown while the view stays where the operator scrolled it and rows came after it: how many,
    // and a click goes to the newest.
    QPushButton* newRowsButton() const { return newRowsButton_; }
    // Rows that came since the operator scrolled away from the newest.
    int unseenRows() const { return unseen_; }
    // Back at the newest row, following it again, as the button does.
    void goToNewest();

    // The filter fields as the operator types them; applied at once.
    void setReaderFilter(const QString& address);
    void setKindFilter(const QString& kindName);  // empty for every kind
    void setSearchText(const QString& text);
    QString readerFilter() const;
    QString kindFilter() const;
    QString searchText() const;
    void setPaused(bool paused);
    void clearLog();
    // Takes up what was recorded since the last batch, as the timer does.
    void refresh();

    // The ring's entries and its exports. With a journal, the export menu writes the journal's
    // rows instead, through JournalLogModel::exportTo.
    std::vector<const session::TrafficEntry*> entries(TrafficExportScope scope) const;
    // Writes the file; on failure returns false with the system's reason in `error`.
    bool exportCsv(const QString& path, TrafficExportScope scope, QString* error = nullptr) const;
    bool exportJsonLines(const QString& path, TrafficExportScope scope,
                         QString* error = nullptr) const;

signals:
    // The filters were applied anew (the operator changed one, or a setter did).
    void filtersChanged();

protected:
    // Hidden, the window takes up nothing: the log goes on recording, and showing it again
    // catches up in one batch.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void applyFilter();
    void follow();
    void countUnseen(int rows);
    void keepPlace(int first, int last);
    void forgetUnseen();
    void updateSummary();
    void chooseExport(bool csv, TrafficExportScope scope);

    TrafficLogModel* model_;
    JournalLogModel* journal_ = nullptr;
    bool following_ = true;
    QLineEdit* readerEdit_;
    QComboBox* kindBox_;
    QLineEdit* searchEdit_;
    QPushButton* pauseButton_;
    QTableView* view_;
    QLabel* summary_;
    QPushButton* newRowsButton_;
    int unseen_ = 0;
    QTimer* refreshTimer_;
    QTimer* filterTimer_;
};

}  // namespace t55::ui
