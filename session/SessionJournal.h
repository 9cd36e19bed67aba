// The receive session's side of the journal: the rows of what the traffic log records, waiting
// for their commit, the commit the replies wait for, and what happens when it fails - no reply
// leaves until the rows of what asked for it are kept, a retry every second, and the operator
// told at once when the journal stops keeping and when it keeps again.
#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstddef>
#include <deque>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "journal/Journal.h"
#include "session/TrafficLog.h"
#include "settings/KeySettings.h"

namespace t55::session {

// The journal the console or the watch opens, by the settings file's [journal] section and a
// path given on the command line (which wins over both the section's path and enabled=false).
struct JournalOpening {
    std::unique_ptr<journal::Journal> journal;  // null when off or when it could not be opened
    bool off = false;                           // enabled=false, or no place for the default file
    std::filesystem::path path;
    std::optional<journal::Error> error;
    // A damaged file found at the path was moved here, and a new journal begun.
    std::optional<std::filesystem::path> movedAside;
};
// `outbox`: an outbox publishes the events and marks them delivered (the watch's MQTT bridge);
// pruning then never removes one not yet delivered.
JournalOpening OpenJournal(const settings::JournalSettings& settings,
                           const std::optional<std::filesystem::path>& path = std::nullopt,
                           bool outbox = false);

// How long a failed commit waits before it is tried again.
inline constexpr std::chrono::milliseconds kJournalRetryPeriod{1000};
// Rows left over after a batch (the replies' own, whose fates came after the commit; datagrams
// that asked for nothing) are kept this soon when no batch comes to take them along.
inline constexpr std::chrono::milliseconds kJournalIdleCommit{200};
// How often the journal drops what is past keep-days and max-size.
inline constexpr std::chrono::minutes kJournalPrunePeriod{10};
// The rows that may wait in memory while the journal cannot keep them: about a minute and a half
// of a thousand reports a second. Past it, the oldest rows of datagrams not acknowledged go.
inline constexpr std::size_t kMostWaitingRows = 100'000;

// What the journal is doing, for the status line and the watch's stderr.
struct JournalNews {
    bool failing = false;
    std::string reason;  // why the last commit failed, while failing
};

struct JournalCounts {
    std::uint64_t commits = 0;
    std::uint64_t rowsKept = 0;
    std::uint64_t failedCommits = 0;
    std::uint64_t rowsDropped = 0;  // waiting rows let go at the bound: none acknowledged
};

class SessionJournal final : public QObject {
    Q_OBJECT

public:
    explicit SessionJournal(std::unique_ptr<journal::Journal> journal,
                            std::size_t mostWaiting = kMostWaitingRows, QObject* parent = nullptr);
    ~SessionJournal() override;

    // A traffic log entry whose fate is final, as a row of the next commit. A sent reply that
    // did not go out (withheld) is no datagram sent and makes no row.
    void add(const TrafficEntry& entry);
    // Before replies leave: keeps the waiting rows in one transaction. False while the journal
    // fails: the replies are withheld, the rows wait, and the retry timer tries again.
    bool commitBeforeReplies();
    // After a batch: the rows left waiting are kept soon if nothing else keeps them first.
    void commitSoon();

    bool failing() const { return failing_; }
    const std::string& failure() const { return failure_; }
    std::size_t waitingRows() const { return batch_.size(); }
    const JournalCounts& counts() const { return counts_; }

    // Told when the journal starts failing (once per failure) and when it keeps again.
    void setListener(std::function<void(const JournalNews&)> listener) {
        listener_ = std::move(listener);
    }

    // Runs prune() now; the timer runs it every kJournalPrunePeriod.
    void prune();

    // Where `t55ctl journal follow --all --from ID` picks up a traffic log entry: the id of the
    // datagram kept just before its row, or of the last kept when its row waits or it has none
    // (what it is about comes after). Null when the entry is older than the last few commits.
    std::optional<std::int64_t> followFromId(std::optional<std::uint64_t> sequence) const;

private:
    bool commitWaiting();
    void letGoOfOldest();
    void retry();
    void reopen();
    void tell();

    std::unique_ptr<journal::Journal> journal_;  // null while a vanished one cannot be opened anew
    journal::OpenOptions options_;
    std::optional<journal::Error> reopenError_;
    journal::ErrorKind failureKind_ = journal::ErrorKind::Other;
    std::size_t mostWaiting_;
    journal::Batch batch_;
    // For each row of the batch: a reply that went out, whose report was acknowledged, so that
    // the row is never let go.
    std::vector<bool> acknowledged_;
    journal::DatagramRecord record_;  // filled for each row, its room kept
    // The traffic log entries of the batch's rows, and of the rows of the last few commits
    // with the id of the first.
    std::vector<std::uint64_t> rowSequences_;
    struct Kept {
        std::vector<std::uint64_t> sequences;
        std::int64_t firstId = 0;
    };
    std::deque<Kept> lastKept_;
    std::int64_t lastKeptId_ = 0;  // of the newest datagram committed; 0 before the first
    bool failing_ = false;
    std::string failure_;
    JournalCounts counts_;
    QTimer retryTimer_;
    QTimer idleTimer_;
    QTimer pruneTimer_;
    std::function<void(const JournalNews&)> listener_;
};

}  // namespace t55::session
