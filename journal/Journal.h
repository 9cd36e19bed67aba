// The journal: one SQLite file that keeps every datagram received and sent, and an event for each
// acknowledged report, written before the acknowledgements leave.
//
// The contract it is made for: the receive path handles a batch of datagrams, adds their rows to
// a Batch, commits it in one transaction, and only then sends the replies it held. A commit that
// fails says why and keeps nothing; the caller sends no acknowledgement, the readers resend, and
// the same batch (or a new one with the resends) is committed again.
//
// One writer at a time: the Journal holds an advisory lock on PATH.lock for its life, and a second
// one, in this process or another, is refused. Readers (JournalReader) in any thread or process
// read while it writes. Not thread-safe: one thread uses a Journal.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "journal/Checkpointer.h"
#include "journal/Error.h"
#include "journal/FileLock.h"
#include "journal/Queries.h"
#include "journal/Records.h"

namespace t55::journal {

// Who folds the write-ahead log into the file.
enum class Checkpoints {
    // SQLite, inside the commit that grows the log past 1000 pages: that commit waits for it.
    InCommit,
    // A thread of the journal's own, from a second connection, woken by the commit that grows
    // the log past Checkpointer::kPages: no commit waits for it.
    Background,
    // The caller, with checkpoint() at a quiet moment (a timer); a log never checkpointed grows
    // without end.
    Caller,
};

enum class Sync {
    Normal,  // survives the program being killed; the last commits may be lost in a power cut
    Full,    // every commit on the disk before it returns: survives a power cut
};

struct OpenOptions {
    std::filesystem::path path;  // the database file; its folder is made (0700) when missing
    Sync sync = Sync::Normal;
    int keepDays = 90;
    std::uint64_t maxBytes = std::uint64_t{1} << 30;
    // A report repeated within this time (same reader, machine, sequence and bytes) is marked a
    // duplicate: a reader resends when an acknowledgement was lost.
    std::int64_t resendWindowMs = 60'000;
    // True when an outbox delivers the events: pruning then never removes one not yet delivered.
    // Without an outbox nothing is ever delivered, and pruning goes by age and size alone.
    bool keepUndelivered = true;
    Checkpoints checkpoints = Checkpoints::InCommit;
};

// The rows of one commit: datagrams in the order they came or went, each acknowledged report's
// event with its datagram. A batch is kept as it is by a commit, so a failed one can be retried;
// clear() empties it for the next, keeping its room.
class Batch {
public:
    // A datagram and, when it is a received acknowledged report handled to its end, its event.
    // The bytes of a sent datagram that carries a secret are not kept, only its size.
    void add(const DatagramRecord& record);
    void clear() { size_ = 0; }
    // Lets go of the rows `dropped` marks (a flag a row, in the order they were added), keeping
    // the rest in their order.
    void drop(const std::vector<bool>& dropped);
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

private:
    friend class Journal;
    struct Row {
        DatagramRecord record;
        std::optional<std::uint8_t> code;
        bool withheld = false;  // its bytes carry a secret: only the size is kept
        int utcOffsetMinutes = 0;
        std::optional<ReportFacts> facts;
    };
    std::vector<Row> rows_;
    std::size_t size_ = 0;
    std::int64_t offsetSecond_ = INT64_MIN;  // the second whose UTC offset offsetMinutes_ is
    int offsetMinutes_ = 0;
};

// What a commit kept.
struct Committed {
    std::int64_t firstDatagramId = 0;  // the ids of the batch's datagrams run on from here
    std::size_t datagrams = 0;
    std::size_t events = 0;
    std::size_t duplicates = 0;  // of the events, those marked duplicates
};

struct PruneResult {
    std::int64_t datagramsRemoved = 0;
    std::int64_t eventsRemoved = 0;
    // Events older than keep-days that stay because they are not yet delivered.
    std::int64_t undeliveredPastKeep = 0;
    // The file is still past max-size: what is left is not yet delivered.
    bool sizeBlockedByUndelivered = false;
    std::uint64_t fileBytesBefore = 0;
    std::uint64_t fileBytesAfter = 0;
    // In words, for the log: empty when nothing held pruning back.
    std::string blocked;
};

class Journal;

struct Opened {
    std::unique_ptr<Journal> journal;
    // Set when a damaged file was found at the path: where it was moved; a new journal was begun.
    std::optional<std::filesystem::path> movedAside;
};

class Journal {
public:
    static Result<Opened> Open(const OpenOptions& options);
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // Keeps the batch in one transaction, or nothing of it. Resends are marked against what the
    // journal holds and the batch's own rows before them. With keepUndelivered, a journal at
    // max-size makes room first, pruning what was delivered; when what it holds is all
    // undelivered, the commit fails (ErrorKind::FullOfUndelivered) and the file stays within
    // max-size.
    Result<Committed> commit(const Batch& batch);

    // The outbox: the first events not yet delivered, duplicates left out, oldest first; and
    // marking those the broker acknowledged, in one transaction.
    Result<std::vector<Event>> undelivered(std::size_t limit) {
        return queries_.undelivered(limit);
    }
    Status markDelivered(std::span<const std::int64_t> eventIds);

    // Removes rows older than keep-days, then the oldest while the data passes max-size, never an
    // event not yet delivered (when keepUndelivered) nor the datagram it came in; then gives the
    // freed pages back to the file system.
    Result<PruneResult> prune(std::int64_t nowMs);

    Result<std::vector<Event>> eventsAfter(std::int64_t id, std::size_t limit = 1000) {
        return queries_.eventsAfter(id, limit);
    }
    Result<std::vector<Event>> query(const EventFilter& filter) { return queries_.query(filter); }
    Result<std::vector<StoredDatagram>> datagramsAfter(std::int64_t id, std::size_t limit = 1000) {
        return queries_.datagramsAfter(id, limit);
    }
    Result<Stats> stats() { return queries_.stats(); }

    // Folds what the log holds into the file, as far as readers let it, without waiting for them.
    Status checkpoint();
    // The background checkpoints run so far (Checkpoints::Background).
    std::uint64_t backgroundCheckpoints() const { return checkpointer_.runs(); }

    const OpenOptions& options() const { return options_; }

private:
    struct Opening;
    Journal(OpenOptions options, sql::Database db, FileLock lock);
    Status prepare();
    Status checkFile() const;
    Status rollback(Error error);
    Result<std::uint64_t> usedBytes();
    // The oldest rows that may go, removed until the data is within max-size; false when what
    // is left is not yet delivered.
    Status pruneToSize(PruneResult& result);
    Status roomForCommit();
    Status loadRecentReports();
    Result<bool> isResend(std::span<const std::uint8_t> bytes, std::int64_t timeMs,
                          const ReportFacts& facts);
    void rememberReport(std::span<const std::uint8_t> bytes, std::int64_t timeMs,
                        std::int64_t datagramId);
    void forgetUncommittedReports();

    // The reports of the last resend window, by a hash of their bytes (the bytes say the reader,
    // machine and sequence), so that a resend is found without an index that every commit would
    // have to keep. A match is confirmed against the datagram's bytes. Reports older than
    // recentFromMs_ may be missing (more came in a window than are held): for those SQLite is
    // asked.
    struct RecentReport {
        std::int64_t timeMs = 0;
        std::uint64_t hash = 0;
        std::int64_t datagramId = 0;
    };
    std::deque<RecentReport> recent_;  // in the order they were kept
    std::unordered_multimap<std::uint64_t, RecentReport> recentByHash_;
    std::int64_t recentFromMs_ = INT64_MIN;
    std::int64_t newestReportMs_ = INT64_MIN;
    std::size_t uncommittedReports_ = 0;  // the last of recent_, of the open transaction

    OpenOptions options_;
    sql::Database db_;
    FileLock lock_;
    std::uint64_t device_ = 0;  // the file opened, to notice it removed or replaced
    std::uint64_t inode_ = 0;
    Queries queries_;
    sql::Statement begin_;
    sql::Statement commit_;
    sql::Statement rollback_;
    sql::Statement insertDatagram_;
    sql::Statement findResend_;
    sql::Statement confirmResend_;
    sql::Statement insertEvent_;
    sql::Statement markDelivered_;
    sql::Statement usedBytes_;
    // Past max-size with nothing more that pruning may remove, as last found; found again after
    // kFullRecheck, or at once after events were delivered.
    bool fullOfUndelivered_ = false;
    std::chrono::steady_clock::time_point fullFoundAt_;
    Checkpointer checkpointer_;
};

// A read-only handle on a journal, for another thread or another process. It never writes and
// takes no lock: it reads while the writer writes, each query seeing the commits made before it.
class JournalReader {
public:
    static Result<std::unique_ptr<JournalReader>> Open(const std::filesystem::path& path);

    Result<std::vector<Event>> eventsAfter(std::int64_t id, std::size_t limit = 1000) {
        return queries_.eventsAfter(id, limit);
    }
    Result<std::vector<Event>> query(const EventFilter& filter) { return queries_.query(filter); }
    Result<std::vector<StoredDatagram>> datagramsAfter(std::int64_t id, std::size_t limit = 1000) {
        return queries_.datagramsAfter(id, limit);
    }
    Result<std::vector<Event>> undelivered(std::size_t limit) {
        return queries_.undelivered(limit);
    }
    Result<Stats> stats() { return queries_.stats(); }

private:
    JournalReader(sql::Database db, std::filesystem::path path)
        : db_(std::move(db)), queries_(db_.get(), std::move(path)) {}
    sql::Database db_;
    Queries queries_;
};

}  // namespace t55::journal
