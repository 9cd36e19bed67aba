// The traffic log as a table over the journal: every datagram of every run, newest last, through
// the operator's filter. A worker thread with a connection of its own runs every query; this side
// holds the ids of the rows shown and a few pages of their datagrams around what is looked at, and
// never waits for the worker.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QThread>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "journal/LogQueries.h"
#include "session/TrafficLog.h"
#include "ui/TrafficLogModel.h"

namespace t55::ui {

// A datagram as the journal keeps it, as a traffic log entry: the ring's texts serve it. A
// received one's effects come from running its bytes through the dispatcher on a console state of
// its own. Withheld: the journal kept only its size, for it carried a secret; its bytes are its
// code alone.
struct JournalEntry {
    session::TrafficEntry entry;
    bool withheld = false;
};
JournalEntry JournalEntryOf(const journal::StoredDatagram& datagram);

// What a withheld datagram shows instead of its content.
QString WithheldText();
// The texts of a journal entry as the table shows them (inert where they carry a reader's text).
QString JournalCellText(const JournalEntry& entry, int column);

// The operator's filter as the journal's conditions: the kind by its code, the search in the
// texts the journal can look through itself (address and port, kind, direction, mark, the
// hexadecimal of the bytes).
journal::LogFilter JournalFilterOf(const TrafficFilter& filter, std::int64_t afterId);

class JournalLogWorker;

class JournalLogModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    static constexpr int kPageRows = 256;
    static constexpr std::size_t kMostPages = 24;

    explicit JournalLogModel(std::filesystem::path path, QObject* parent = nullptr);
    ~JournalLogModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Asks for what the journal kept since the last answer (unless paused, or still asking).
    void refresh();
    void setPaused(bool paused);
    bool paused() const { return paused_; }
    // The rows are chosen anew from the whole journal.
    void setFilter(TrafficFilter filter);
    const TrafficFilter& filter() const { return filter_; }
    // The window shows only what the journal keeps from now on; the journal keeps everything.
    void clear();

    // Writes every datagram (filtered false) or those of the filter, oldest first; `exported`
    // says when it is done.
    void exportTo(const QString& path, bool csv, bool filtered);

    // True while the worker has not answered the last filter or refresh.
    bool busy() const { return asking_; }
    // Every datagram the journal holds past what was cleared, as last counted.
    std::int64_t total() const { return total_; }
    // Why the journal cannot be read; empty while it can.
    const QString& failure() const { return failure_; }
    // The entry of a row when its page is at hand, else nullptr (asked for, it comes soon).
    const JournalEntry* entryAt(int row) const;
    std::int64_t idAt(int row) const { return ids_.at(static_cast<std::size_t>(row)); }

signals:
    // An answer to a filter or a refresh came and the rows are as it says.
    void settled();
    void exported(bool ok, const QString& error);

private:
    struct Page {
        std::vector<JournalEntry> entries;  // ascending ids
        int rows = 0;                       // the rows it was asked for
    };
    void ask(bool reset);
    void takeIds(unsigned generation, bool reset, std::vector<std::int64_t> ids,
                 std::int64_t newest, std::int64_t counted, QString failure);
    void takePage(unsigned generation, int page, Page taken);
    void askPage(int page) const;

    QThread thread_;
    JournalLogWorker* worker_;
    TrafficFilter filter_;
    bool paused_ = false;
    bool asking_ = false;
    bool askAgain_ = false;
    unsigned generation_ = 0;
    std::int64_t floor_ = 0;   // cleared up to here
    std::int64_t newest_ = 0;  // the newest id looked at
    std::int64_t total_ = 0;
    QString failure_;
    std::vector<std::int64_t> ids_;
    mutable std::map<int, Page> pages_;
    mutable std::map<int, unsigned> asked_;  // pages asked for, by generation
};

}  // namespace t55::ui
