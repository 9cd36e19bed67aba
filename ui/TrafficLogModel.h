// The traffic log as a table: one row an entry, in order, through the operator's filter. Rows
// are taken up from the log in batches (refresh), never one datagram at a time, and every text
// is formatted only when it is asked for.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <deque>
#include <optional>

#include "core/Ipv4Address.h"
#include "session/TrafficLog.h"

namespace t55::ui {

// The texts of an entry, as the table shows them and the CSV file holds them.
// "2027-01-04T18:28:07.211+08:00": local time with its UTC offset, to the millisecond.
QString TrafficTimeText(const session::TrafficEntry& entry);
QString TrafficDirectionText(const session::TrafficEntry& entry);  // 接收 / 发送
QString TrafficPeerText(const session::TrafficEntry& entry);       // "10.55.0.7:39169"
// The message kind's name and code, "card-swipe (D1)", "beep (96)".
QString TrafficKindText(const session::TrafficEntry& entry);
// Only the name ("card-swipe", "ack"), as t55ctl names the kinds; empty for an empty datagram or
// an unknown code.
QString TrafficKindName(const session::TrafficEntry& entry);
// What the window showed for a received datagram, or what a sent one asked for.
QString TrafficContentText(const session::TrafficEntry& entry);
// A drop or a failure; empty for a datagram handled or sent.
QString TrafficMarkText(const session::TrafficEntry& entry);
QString TrafficHexText(const session::TrafficEntry& entry);  // "D1 7F 00 ...", "…" when cut

// The heading of a column of TrafficLogModel.
QString TrafficColumnCaption(int column);

// Every kind name the kind filter offers: the reports, then the commands.
QStringList TrafficKindNames();

struct TrafficFilter {
    std::optional<core::Ipv4Address> reader;  // the sender of what was received, or the destination
    QString kind;                             // a TrafficKindName; empty for all
    QString search;                           // in any column, case ignored; empty for all
    bool matches(const session::TrafficEntry& entry) const;
    bool empty() const { return !reader && kind.isEmpty() && search.isEmpty(); }
};

class TrafficLogModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { Time, Direction, Peer, Kind, Content, Mark, Hex, ColumnCount };

    // `log` must outlive the model.
    explicit TrafficLogModel(session::TrafficLog& log, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Takes up what the log recorded since the last refresh (unless paused) and lets go of the
    // rows whose entries the log no longer keeps.
    void refresh();
    // While paused, new entries are kept by the log and not shown; resuming shows them.
    void setPaused(bool paused);
    bool paused() const { return paused_; }
    // The rows are chosen anew from every entry kept.
    void setFilter(TrafficFilter filter);
    const TrafficFilter& filter() const { return filter_; }
    // Empties the log itself.
    void clear();

    const session::TrafficLog& log() const { return log_; }
    // The entry of a row; the row must be shown and its entry kept.
    const session::TrafficEntry& entryAt(int row) const;
    bool entryKept(int row) const;

private:
    session::TrafficLog& log_;
    TrafficFilter filter_;
    bool paused_ = false;
    std::deque<std::uint64_t> rows_;  // the sequence numbers shown, in order
    std::uint64_t taken_ = 1;         // the first sequence number not looked at yet
};

}  // namespace t55::ui
