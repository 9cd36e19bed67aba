// Opening (lock, damaged files, versions), committing batches, the outbox and pruning.
#include "journal/Journal.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <string_view>
#include <system_error>

#include "journal/FileLock.h"
#include "journal/Schema.h"
#include "portable/Files.h"
#include "portable/Time.h"

namespace t55::journal {
namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;
// Rows removed in one transaction while pruning, so that each holds the file briefly.
constexpr std::int64_t kPruneChunk = 10'000;
// How long the writer waits for a lock another connection holds before a commit fails: the
// acknowledgements of the batch wait as long.
constexpr int kWriterBusyMs = 100;
constexpr int kReaderBusyMs = 2'000;
// The recent reports held for finding resends: a minute of some 8,000 a second. Past it the
// oldest go, and resends of them are looked up in the file.
constexpr std::size_t kMostRecentReports = 500'000;
// How often a journal full of undelivered events looks again for what it may prune, while no
// event is delivered meanwhile: each look reads through the oldest rows.
constexpr std::chrono::seconds kFullRecheck{10};

std::uint64_t HashOfBytes(std::span<const std::uint8_t> bytes) {
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string PathText(const std::filesystem::path& path) {
    return path.string();
}

Error SystemError(ErrorKind kind, const std::string& doing, int error) {
    return Error{kind, doing + ": " + std::strerror(error)};
}

ErrorKind KindOfErrno(int error) {
    switch (error) {
        case ENOSPC:
#ifdef EDQUOT
        case EDQUOT:
#endif
            return ErrorKind::DiskFull;
        case EROFS:
        case EACCES:
        case EPERM: return ErrorKind::ReadOnly;
        default: return ErrorKind::Io;
    }
}

// Makes the folder and any missing above it, each 0700; a folder that is there keeps its mode.
Status MakeFolder(const std::filesystem::path& folder) {
    if (folder.empty()) {
        return std::nullopt;
    }
    std::filesystem::path at;
    for (const auto& part : folder) {
        at /= part;
        if (const int error = portable::MakePrivateFolder(at); error != 0 && error != EEXIST) {
            return SystemError(KindOfErrno(error), "making the folder " + PathText(at), error);
        }
    }
    return std::nullopt;
}

// The local time's offset from UTC at a moment, in minutes.
int UtcOffsetMinutes(std::int64_t msSinceEpoch) {
    const std::time_t seconds = static_cast<std::time_t>(msSinceEpoch / 1000);
    return static_cast<int>(portable::UtcOffsetSeconds(seconds) / 60);
}

// A file that is not empty and does not start as every SQLite database does.
bool HeaderDamaged(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;  // missing, or unreadable: opening says which
    }
    static constexpr char kMagic[] = "SQLite format 3";  // with its NUL, 16 bytes
    std::array<char, 100> header{};
    file.read(header.data(), static_cast<std::streamsize>(header.size()));
    const std::streamsize got = file.gcount();
    if (got == 0) {
        return false;  // empty: a database begun and never written
    }
    return got < static_cast<std::streamsize>(header.size()) ||
           std::memcmp(header.data(), kMagic, sizeof kMagic) != 0;
}

std::string StampOfNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    std::array<char, 32> text{};
    std::strftime(text.data(), text.size(), "%Y%m%d-%H%M%S", &local);
    return text.data();
}

std::uint64_t FileBytesWithLog(const std::filesystem::path& path) {
    std::uint64_t bytes = 0;
    std::filesystem::path log = path;
    log += "-wal";
    for (const std::filesystem::path& file : {path, log}) {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(file, error);
        if (!error) {
            bytes += static_cast<std::uint64_t>(size);
        }
    }
    return bytes;
}

bool Exists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

// Moves a damaged database and its write-ahead files aside under one new name, never over
// another file; they are never deleted.
Result<std::filesystem::path> MoveAside(const std::filesystem::path& path) {
    const std::string base = PathText(path) + ".damaged-" + StampOfNow();
    std::string target = base;
    for (int n = 2; Exists(target) || Exists(target + "-wal"); ++n) {
        target = base + "-" + std::to_string(n);
    }
    if (::rename(PathText(path).c_str(), target.c_str()) != 0) {
        return SystemError(KindOfErrno(errno),
                           "moving the damaged journal " + PathText(path) + " aside", errno);
    }
    for (const char* suffix : {"-wal", "-shm"}) {
        const std::string from = PathText(path) + suffix;
        if (Exists(from) && ::rename(from.c_str(), (target + suffix).c_str()) != 0) {
            return SystemError(KindOfErrno(errno), "moving " + from + " aside", errno);
        }
    }
    return std::filesystem::path(target);
}

// SQLite reports a failed write without the system's reason once other calls have run: the
// files and the disk are asked again, so that a read-only file or a full disk is named as such.
Error Diagnosed(Error error, const std::filesystem::path& path) {
    if (error.kind != ErrorKind::Io) {
        return error;
    }
    for (const std::string& file : {PathText(path), PathText(path) + "-wal"}) {
        if (const int why = Exists(file) ? portable::WriteAccess(file) : 0; why != 0) {
            error.kind = KindOfErrno(why);
            error.text += " (" + file + ": " + std::strerror(why) + ")";
            return error;
        }
    }
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    std::error_code failed;
    if (const auto disk = std::filesystem::space(folder, failed); !failed && disk.available == 0) {
        error.kind = ErrorKind::DiskFull;
        error.text += " (no room left on the disk)";
    }
    return error;
}

bool IsDamage(int code) {
    const int primary = code & 0xFF;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

}  // namespace

// ---- the batch ----

void Batch::drop(const std::vector<bool>& dropped) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < size_; ++i) {
        if (i < dropped.size() && dropped[i]) {
            continue;
        }
        if (kept != i) {
            std::swap(rows_[kept], rows_[i]);
        }
        ++kept;
    }
    size_ = kept;
}

void Batch::add(const DatagramRecord& record) {
    if (size_ == rows_.size()) {
        rows_.emplace_back();
    }
    Row& row = rows_[size_++];
    DatagramRecord& kept = row.record;
    kept.msSinceEpoch = record.msSinceEpoch;
    kept.direction = record.direction;
    kept.reply = record.reply;
    kept.peerAddress = record.peerAddress;
    kept.peerPort = record.peerPort;
    kept.fate = record.fate;
    kept.size = record.size;
    kept.failure = record.failure;
    // What the console sent, or its own datagram come back, may carry a secret.
    const bool ours = record.direction == Direction::Sent || record.fate == Fate::DroppedOwnEcho;
    row.code = record.bytes.empty() ? std::nullopt : std::optional(record.bytes[0]);
    row.withheld = ours && row.code && CarriesSecret(*row.code);
    if (row.withheld) {
        kept.bytes.clear();
    } else {
        kept.bytes.assign(record.bytes.begin(), record.bytes.end());
    }
    // The offset changes only on a whole second: one look-up a second, not one a row.
    const std::int64_t second = record.msSinceEpoch / 1000;
    if (second != offsetSecond_) {
        offsetSecond_ = second;
        offsetMinutes_ = UtcOffsetMinutes(record.msSinceEpoch);
    }
    row.utcOffsetMinutes = offsetMinutes_;
    row.facts = MakesEvent(record) ? ReportFactsOf(record.bytes) : std::nullopt;
}

// ---- opening ----

struct Journal::Opening {
    sql::Database db;
    std::optional<Error> error;
    bool damaged = false;
};

namespace {

// Opens the database at `path`, making it when missing, and brings it to this version; reports
// a damaged file rather than touching it, and refuses a newer or foreign one untouched.
void OpenDatabase(const OpenOptions& options, sql::Database& db, std::optional<Error>& error,
                  bool& damaged) {
    const std::string path = PathText(options.path);
    const auto fail = [&](int code, std::string_view doing) {
        damaged = IsDamage(code);
        error = sql::ErrorOf(db.get(), code, doing);
    };
    if (!Exists(options.path)) {
        if (const int made = portable::MakePrivateFile(options.path); made != 0) {
            error = SystemError(KindOfErrno(made), "making the journal " + path, made);
            return;
        }
    }
    // One thread uses the connection: SQLite's locks around every call are not needed.
    if (Status failed = db.open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX)) {
        error = std::move(failed);
        return;
    }
    if (sqlite3_db_readonly(db.get(), "main") == 1) {
        error = Error{ErrorKind::ReadOnly, "the journal " + path + " cannot be written"};
        return;
    }
    sqlite3_busy_timeout(db.get(), kWriterBusyMs);
    // Reads only, before anything could write: the version and what tables there are.
    sql::Statement look;
    if (Status failed = look.prepare(db.get(), "PRAGMA user_version")) {
        damaged = IsDamage(sqlite3_errcode(db.get()));
        error = std::move(failed);
        return;
    }
    int code = look.step();
    if (code != SQLITE_ROW) {
        fail(code, "reading the journal " + path);
        return;
    }
    const std::int64_t version = look.integer(0);
    if (Status failed = look.prepare(db.get(),
                                     "SELECT count(*), count(*) FILTER (WHERE name IN "
                                     "('datagram', 'event')) FROM sqlite_schema "
                                     "WHERE type = 'table'")) {
        damaged = IsDamage(sqlite3_errcode(db.get()));
        error = std::move(failed);
        return;
    }
    code = look.step();
    if (code != SQLITE_ROW) {
        fail(code, "reading the tables of the journal " + path);
        return;
    }
    const std::int64_t tables = look.integer(0);
    const std::int64_t ours = look.integer(1);
    look = sql::Statement();
    if (version > kSchemaVersion) {
        error = Error{ErrorKind::NewerVersion,
                      path + " was written by a newer version of the console (journal version " +
                          std::to_string(version) + ", this one reads up to " +
                          std::to_string(kSchemaVersion) + "); it is left as it is"};
        return;
    }
    if (version == 0 && tables > 0) {
        error = Error{ErrorKind::NotAJournal,
                      path + " is a database but not a journal; it is left as it is"};
        return;
    }
    if (version > 0 && ours != 2) {
        damaged = true;
        error = Error{ErrorKind::Other, path + " has lost tables of the journal"};
        return;
    }
    if (version == 0) {
        // Only an empty database takes it: the freed pages can then go back to the disk.
        if (Status failed = db.exec("PRAGMA auto_vacuum = INCREMENTAL", "setting up " + path)) {
            error = std::move(failed);
            return;
        }
    }
    {
        sql::Statement mode;
        Status failed = mode.prepare(db.get(), "PRAGMA journal_mode = WAL");
        const int step = failed ? SQLITE_ERROR : mode.step();
        if (!failed && step != SQLITE_ROW) {
            failed = sql::ErrorOf(db.get(), step, "switching " + path + " to write-ahead logging");
        }
        if (failed) {
            error = std::move(failed);
            return;
        }
        if (mode.text(0) != "wal") {
            error =
                Error{ErrorKind::Other, "the journal " + path + " cannot use write-ahead logging"};
            return;
        }
    }
    const char* sync =
        options.sync == Sync::Full ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = NORMAL";
    if (Status failed = db.exec(sync, "setting up " + path)) {
        error = std::move(failed);
        return;
    }
    if (options.checkpoints != Checkpoints::InCommit) {
        if (Status failed = db.exec("PRAGMA wal_autocheckpoint = 0", "setting up " + path)) {
            error = std::move(failed);
            return;
        }
    }
    if (Status failed = db.exec("PRAGMA foreign_keys = ON", "setting up " + path)) {
        error = std::move(failed);
        return;
    }
    if (Status failed = Migrate(db.get(), Migrations())) {
        error = std::move(failed);
    }
}

}  // namespace

Result<Opened> Journal::Open(const OpenOptions& options) {
    if (options.path.empty()) {
        return Error{ErrorKind::Other, "the journal has no path"};
    }
    if (Status failed = MakeFolder(options.path.parent_path())) {
        return *failed;
    }
    auto lock = FileLock::Take(options.path);
    if (!lock) {
        return lock.error();
    }
    Opened opened;
    for (int attempt = 0; attempt < 2; ++attempt) {
        Opening opening;
        if (HeaderDamaged(options.path)) {
            opening.damaged = true;
            opening.error = Error{ErrorKind::Other, "not a database"};
        } else {
            OpenDatabase(options, opening.db, opening.error, opening.damaged);
        }
        if (!opening.error) {
            std::unique_ptr<Journal> journal(new Journal(options, std::move(opening.db), std::move(*lock)));
            if (Status failed = journal->prepare()) {
                return *failed;  // the journal's destructor lets the lock go
            }
            opened.journal = std::move(journal);
            return opened;
        }
        opening.db.close();
        if (!opening.damaged || attempt > 0) {
            return *opening.error;
        }
        auto moved = MoveAside(options.path);
        if (!moved) {
            return moved.error();
        }
        opened.movedAside = *moved;
    }
    return Error{ErrorKind::Other, "the journal " + PathText(options.path) + " cannot be opened"};
}

Journal::Journal(OpenOptions options, sql::Database db, FileLock lock)
    : options_(std::move(options)),
      db_(std::move(db)),
      lock_(std::move(lock)),
      queries_(db_.get(), options_.path) {}

Journal::~Journal() {
    checkpointer_.stop();
    queries_ = Queries(nullptr, {});
    begin_ = {};
    commit_ = {};
    rollback_ = {};
    insertDatagram_ = {};
    findResend_ = {};
    insertEvent_ = {};
    markDelivered_ = {};
    usedBytes_ = {};
    db_.close();
    lock_.release();
}

Status Journal::prepare() {
    portable::FileIdentity identity;
    if (const int error = portable::IdentityOf(options_.path, identity); error != 0) {
        return SystemError(ErrorKind::Gone, "the journal " + PathText(options_.path), error);
    }
    device_ = identity.volume;
    inode_ = identity.file;
    const std::pair<sql::Statement*, std::string_view> statements[] = {
        {&begin_, "BEGIN IMMEDIATE"},
        {&commit_, "COMMIT"},
        {&rollback_, "ROLLBACK"},
        {&insertDatagram_,
         "INSERT INTO datagram (time_ms, utc_offset_min, direction, reply, peer_address, "
         "peer_port, code, kind, fate, size, bytes, failure) "
         "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)"},
        // A resend older than the recent reports held: the same report from the same reader
        // within the window, by the events' times.
        {&findResend_,
         "SELECT 1 FROM event e JOIN datagram d ON d.id = e.datagram_id "
         "WHERE e.time_ms BETWEEN ?4 AND ?5 AND e.reader = ?1 AND e.machine = ?2 "
         "AND e.sequence = ?3 AND d.bytes = ?6 LIMIT 1"},
        // A recent report of the same hash: the same bytes.
        {&confirmResend_, "SELECT 1 FROM datagram WHERE id = ?1 AND bytes = ?2"},
        {&insertEvent_,
         "INSERT INTO event (datagram_id, time_ms, reader, machine, sequence, kind, card, keys, "
         "duplicate) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"},
        {&markDelivered_, "UPDATE event SET delivered = 1 WHERE id = ?1"},
        {&usedBytes_,
         "SELECT (page_count - freelist_count) * page_size FROM pragma_page_count, "
         "pragma_freelist_count, pragma_page_size"},
    };
    for (const auto& [statement, text] : statements) {
        if (Status failed = statement->prepare(db_.get(), text)) {
            return failed;
        }
    }
    if (Status failed = loadRecentReports()) {
        return failed;
    }
    if (options_.checkpoints == Checkpoints::Background) {
        if (Status failed = checkpointer_.start(PathText(options_.path))) {
            return failed;
        }
        sqlite3_wal_hook(
            db_.get(),
            [](void* checkpointer, sqlite3*, const char*, int pages) {
                static_cast<Checkpointer*>(checkpointer)->logGrew(pages);
                return SQLITE_OK;
            },
            &checkpointer_);
    }
    return std::nullopt;
}

// ---- committing ----

Status Journal::checkFile() const {
    portable::FileIdentity identity;
    if (const int error = portable::IdentityOf(options_.path, identity); error != 0) {
        return SystemError(ErrorKind::Gone, "the journal " + PathText(options_.path) + " is gone",
                           error);
    }
    if (identity.volume != device_ || identity.file != inode_) {
        return Error{ErrorKind::Gone,
                     "the journal " + PathText(options_.path) + " was replaced by another file"};
    }
    return std::nullopt;
}

Status Journal::rollback(Error error) {
    forgetUncommittedReports();
    if (sqlite3_get_autocommit(db_.get()) == 0) {
        rollback_.reset();
        (void)rollback_.run("rolling back");
    }
    return Diagnosed(std::move(error), options_.path);
}

Result<Committed> Journal::commit(const Batch& batch) {
    Committed committed;
    if (batch.empty()) {
        return committed;
    }
    if (Status gone = checkFile()) {
        return *gone;
    }
    if (Status full = roomForCommit()) {
        return *full;
    }
    begin_.reset();
    if (Status failed = begin_.run("beginning a commit")) {
        return *rollback(*failed);
    }
    for (std::size_t i = 0; i < batch.size_; ++i) {
        const Batch::Row& row = batch.rows_[i];
        const DatagramRecord& r = row.record;
        sql::Statement& d = insertDatagram_;
        d.reset();
        d.bind(1, r.msSinceEpoch);
        d.bind(2, std::int64_t{row.utcOffsetMinutes});
        d.bind(3, DirectionName(r.direction));
        d.bind(4, std::int64_t{r.reply ? 1 : 0});
        d.bind(5, std::string_view(r.peerAddress));
        d.bind(6, std::int64_t{r.peerPort});
        if (row.code) {
            d.bind(7, std::int64_t{*row.code});
        }
        d.bind(8, r.direction == Direction::Sent ? CommandKindName(row.code)
                                                 : ReportKindName(row.code));
        d.bind(9, FateName(r.fate));
        d.bind(10, static_cast<std::int64_t>(r.size));
        if (!row.withheld) {
            d.bind(11, std::span<const std::uint8_t>(r.bytes));
        }
        if (!r.failure.empty()) {
            d.bind(12, std::string_view(r.failure));
        }
        if (Status failed = d.run("keeping a datagram")) {
            return *rollback(*failed);
        }
        const std::int64_t id = sqlite3_last_insert_rowid(db_.get());
        if (i == 0) {
            committed.firstDatagramId = id;
        }
        ++committed.datagrams;
        if (!row.facts) {
            continue;
        }
        const ReportFacts& f = *row.facts;
        const Result<bool> resend = isResend(r.bytes, r.msSinceEpoch, f);
        if (!resend) {
            return *rollback(resend.error());
        }
        const bool duplicate = *resend;
        rememberReport(r.bytes, r.msSinceEpoch, id);
        sql::Statement& e = insertEvent_;
        e.reset();
        e.bind(1, id);
        e.bind(2, r.msSinceEpoch);
        e.bind(3, std::string_view(f.reader));
        e.bind(4, std::int64_t{f.machine});
        e.bind(5, std::int64_t{f.sequence});
        e.bind(6, f.kind);
        e.bind(7, f.card);
        e.bind(8, f.keys);
        e.bind(9, std::int64_t{duplicate ? 1 : 0});
        if (Status failed = e.run("keeping an event")) {
            return *rollback(*failed);
        }
        ++committed.events;
        committed.duplicates += duplicate ? 1 : 0;
    }
    commit_.reset();
    if (Status failed = commit_.run("committing")) {
        return *rollback(*failed);
    }
    uncommittedReports_ = 0;
    return committed;
}

// ---- resends ----

Status Journal::loadRecentReports() {
    recent_.clear();
    recentByHash_.clear();
    uncommittedReports_ = 0;
    newestReportMs_ = INT64_MIN;
    auto newest = db_.integer("SELECT coalesce(max(time_ms), -1) FROM event",
                              "reading the time of the newest event");
    if (!newest) {
        return newest.error();
    }
    const bool none = *newest == -1;
    // An empty journal holds every report it will ever have had.
    recentFromMs_ = none ? INT64_MIN : *newest - options_.resendWindowMs;
    if (none) {
        return std::nullopt;
    }
    sql::Statement load;
    if (Status failed = load.prepare(db_.get(),
                                     "SELECT e.time_ms, e.datagram_id, d.bytes FROM event e "
                                     "JOIN datagram d ON d.id = e.datagram_id "
                                     "WHERE e.time_ms >= ?1 ORDER BY e.id")) {
        return failed;
    }
    load.bind(1, recentFromMs_);
    for (;;) {
        const int code = load.step();
        if (code == SQLITE_DONE) {
            break;
        }
        if (code != SQLITE_ROW) {
            return sql::ErrorOf(db_.get(), code, "reading the recent reports");
        }
        rememberReport(load.blob(2), load.integer(0), load.integer(1));
    }
    uncommittedReports_ = 0;
    return std::nullopt;
}

Result<bool> Journal::isResend(std::span<const std::uint8_t> bytes, std::int64_t timeMs,
                               const ReportFacts& facts) {
    const std::int64_t window = options_.resendWindowMs;
    const auto [first, last] = recentByHash_.equal_range(HashOfBytes(bytes));
    for (auto it = first; it != last; ++it) {
        const RecentReport& seen = it->second;
        if (seen.timeMs < timeMs - window || seen.timeMs > timeMs + window) {
            continue;
        }
        sql::Statement& confirm = confirmResend_;
        confirm.reset();
        confirm.bind(1, seen.datagramId);
        confirm.bind(2, bytes);
        const int found = confirm.step();
        confirm.reset();
        if (found == SQLITE_ROW) {
            return true;
        }
        if (found != SQLITE_DONE) {
            return sql::ErrorOf(db_.get(), found, "looking for a resend");
        }
    }
    if (timeMs - window >= recentFromMs_) {
        return false;  // all that could match is held
    }
    // Older than what is held: the file is asked for the part of the window not held.
    sql::Statement& resend = findResend_;
    resend.reset();
    resend.bind(1, std::string_view(facts.reader));
    resend.bind(2, std::int64_t{facts.machine});
    resend.bind(3, std::int64_t{facts.sequence});
    resend.bind(4, timeMs - window);
    resend.bind(5, std::min(timeMs + window, recentFromMs_));
    resend.bind(6, bytes);
    const int found = resend.step();
    resend.reset();
    if (found != SQLITE_ROW && found != SQLITE_DONE) {
        return sql::ErrorOf(db_.get(), found, "looking for a resend");
    }
    return found == SQLITE_ROW;
}

void Journal::rememberReport(std::span<const std::uint8_t> bytes, std::int64_t timeMs,
                             std::int64_t datagramId) {
    const RecentReport report{timeMs, HashOfBytes(bytes), datagramId};
    recent_.push_back(report);
    recentByHash_.emplace(report.hash, report);
    ++uncommittedReports_;
    newestReportMs_ = std::max(newestReportMs_, timeMs);
    // What no later report can be a resend of goes, and the oldest past the bound; the times
    // held from then on start after the last one that went.
    while (!recent_.empty() &&
           (recent_.size() > kMostRecentReports ||
            recent_.front().timeMs < newestReportMs_ - 2 * options_.resendWindowMs)) {
        const RecentReport gone = recent_.front();
        recent_.pop_front();
        uncommittedReports_ = std::min(uncommittedReports_, recent_.size());
        const auto [first, last] = recentByHash_.equal_range(gone.hash);
        for (auto it = first; it != last; ++it) {
            if (it->second.datagramId == gone.datagramId) {
                recentByHash_.erase(it);
                break;
            }
        }
        recentFromMs_ = std::max(recentFromMs_, gone.timeMs + 1);
    }
}

void Journal::forgetUncommittedReports() {
    for (; uncommittedReports_ > 0 && !recent_.empty(); --uncommittedReports_) {
        const RecentReport gone = recent_.back();
        recent_.pop_back();
        const auto [first, last] = recentByHash_.equal_range(gone.hash);
        for (auto it = first; it != last; ++it) {
            if (it->second.datagramId == gone.datagramId) {
                recentByHash_.erase(it);
                break;
            }
        }
    }
    uncommittedReports_ = 0;
}

// ---- the outbox ----

Status Journal::markDelivered(std::span<const std::int64_t> eventIds) {
    if (eventIds.empty()) {
        return std::nullopt;
    }
    fullOfUndelivered_ = false;  // the next commit looks for room again at once
    if (Status gone = checkFile()) {
        return gone;
    }
    begin_.reset();
    if (Status failed = begin_.run("beginning to mark events delivered")) {
        return rollback(*failed);
    }
    for (const std::int64_t id : eventIds) {
        markDelivered_.reset();
        markDelivered_.bind(1, id);
        if (Status failed = markDelivered_.run("marking an event delivered")) {
            return rollback(*failed);
        }
    }
    commit_.reset();
    if (Status failed = commit_.run("committing the delivered marks")) {
        return rollback(*failed);
    }
    return std::nullopt;
}

Status Journal::checkpoint() {
    const int code =
        sqlite3_wal_checkpoint_v2(db_.get(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    // Busy: the background thread is folding it in.
    if (code != SQLITE_OK && code != SQLITE_BUSY) {
        return Diagnosed(sql::ErrorOf(db_.get(), code, "folding the log into the file"),
                         options_.path);
    }
    return std::nullopt;
}

// ---- pruning ----

Result<std::uint64_t> Journal::usedBytes() {
    usedBytes_.reset();
    const int code = usedBytes_.step();
    if (code != SQLITE_ROW) {
        return sql::ErrorOf(db_.get(), code, "measuring the journal");
    }
    const auto used = static_cast<std::uint64_t>(usedBytes_.integer(0));
    usedBytes_.reset();
    return used;
}

Status Journal::roomForCommit() {
    if (!options_.keepUndelivered) {
        return std::nullopt;  // pruning by age and size alone always finds room
    }
    auto used = usedBytes();
    if (!used) {
        return used.error();
    }
    if (*used <= options_.maxBytes) {
        fullOfUndelivered_ = false;
        return std::nullopt;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!fullOfUndelivered_ || now - fullFoundAt_ >= kFullRecheck) {
        PruneResult pruned;
        if (Status failed = pruneToSize(pruned)) {
            return failed;
        }
        fullOfUndelivered_ = pruned.sizeBlockedByUndelivered;
        fullFoundAt_ = now;
        used = usedBytes();
        if (!used) {
            return used.error();
        }
        if (*used <= options_.maxBytes) {
            return std::nullopt;
        }
    }
    return Error{ErrorKind::FullOfUndelivered,
                 "the journal is full of undelivered events: " + std::to_string(*used) +
                     " bytes, its max-size " + std::to_string(options_.maxBytes) +
                     ", and none of it delivered yet may be pruned; nothing is acknowledged "
                     "until the outbox delivers some"};
}

// The oldest, a range of datagram ids at a time, while the data passes max-size.
Status Journal::pruneToSize(PruneResult& result) {
    const std::string removable =
        options_.keepUndelivered ? "(delivered = 1 OR duplicate = 1)" : "1";
    const std::string chunk = std::to_string(kPruneChunk);
    sql::Statement rangeEnd;
    sql::Statement rangeEvents;
    sql::Statement rangeDatagrams;
    Status failed = rangeEnd.prepare(db_.get(),
                              "SELECT max(id) FROM (SELECT id FROM datagram WHERE id > ?1 "
                              "ORDER BY id LIMIT " +
                                  chunk + ")");
    if (!failed) {
        failed = rangeEvents.prepare(db_.get(),
                                     "DELETE FROM event WHERE datagram_id > ?1 AND "
                                     "datagram_id <= ?2 AND " +
                                         removable);
    }
    if (!failed) {
        failed =
            rangeDatagrams.prepare(db_.get(),
                                   "DELETE FROM datagram WHERE id > ?1 AND id <= ?2 AND NOT EXISTS "
                                   "(SELECT 1 FROM event e WHERE e.datagram_id = datagram.id)");
    }
    if (failed) {
        return failed;
    }
    std::int64_t cursor = 0;
    for (;;) {
        auto used = usedBytes();
        if (!used) {
            return used.error();
        }
        if (*used <= options_.maxBytes) {
            break;
        }
        rangeEnd.reset();
        rangeEnd.bind(1, cursor);
        const int code = rangeEnd.step();
        if (code != SQLITE_ROW) {
            return sql::ErrorOf(db_.get(), code, "finding the oldest rows");
        }
        if (rangeEnd.isNull(0)) {
            rangeEnd.reset();
            auto left =
                db_.integer("SELECT EXISTS (SELECT 1 FROM event)", "looking for events left");
            result.sizeBlockedByUndelivered = options_.keepUndelivered && left && *left > 0;
            break;
        }
        const std::int64_t end = rangeEnd.integer(0);
        rangeEnd.reset();
        begin_.reset();
        if (Status f = begin_.run("beginning to prune")) {
            return rollback(*f);
        }
        for (sql::Statement* statement : {&rangeEvents, &rangeDatagrams}) {
            statement->reset();
            statement->bind(1, cursor);
            statement->bind(2, end);
            if (Status f = statement->run("pruning the oldest rows")) {
                return rollback(*f);
            }
            (statement == &rangeEvents ? result.eventsRemoved : result.datagramsRemoved) +=
                sqlite3_changes(db_.get());
        }
        commit_.reset();
        if (Status f = commit_.run("committing a prune")) {
            return rollback(*f);
        }
        cursor = end;
    }
    return std::nullopt;
}

Result<PruneResult> Journal::prune(std::int64_t nowMs) {
    if (Status gone = checkFile()) {
        return *gone;
    }
    PruneResult result;
    // The file's size, not its rows: counting millions of rows would hold the receive path up.
    result.fileBytesBefore = FileBytesWithLog(options_.path);
    const std::string removable =
        options_.keepUndelivered ? "(delivered = 1 OR duplicate = 1)" : "1";
    const std::int64_t cutoff = nowMs - std::int64_t{options_.keepDays} * kMsPerDay;

    // Each chunk in its own transaction; a statement deletes at most kPruneChunk rows.
    const auto removeInChunks = [this](sql::Statement& statement, std::int64_t& removed) -> Status {
        for (;;) {
            begin_.reset();
            if (Status failed = begin_.run("beginning to prune")) {
                return rollback(*failed);
            }
            if (Status failed = statement.run("pruning")) {
                return rollback(*failed);
            }
            const int changes = sqlite3_changes(db_.get());
            commit_.reset();
            if (Status failed = commit_.run("committing a prune")) {
                return rollback(*failed);
            }
            removed += changes;
            if (changes < kPruneChunk) {
                return std::nullopt;
            }
        }
    };
    sql::Statement oldEvents;
    sql::Statement oldDatagrams;
    const std::string chunk = std::to_string(kPruneChunk);
    Status failed = oldEvents.prepare(
        db_.get(), "DELETE FROM event WHERE id IN (SELECT id FROM event WHERE time_ms < ?1 AND " +
                       removable + " LIMIT " + chunk + ")");
    if (!failed) {
        failed = oldDatagrams.prepare(
            db_.get(),
            "DELETE FROM datagram WHERE id IN (SELECT id FROM datagram d WHERE time_ms < ?1 AND "
            "NOT EXISTS (SELECT 1 FROM event e WHERE e.datagram_id = d.id) LIMIT " +
                chunk + ")");
    }
    if (failed) {
        return *failed;
    }
    oldEvents.bind(1, cutoff);
    oldDatagrams.bind(1, cutoff);
    if (Status f = removeInChunks(oldEvents, result.eventsRemoved)) {
        return *f;
    }
    if (Status f = removeInChunks(oldDatagrams, result.datagramsRemoved)) {
        return *f;
    }
    auto pastKeep = db_.integer(
        ("SELECT count(*) FROM event WHERE time_ms < " + std::to_string(cutoff)).c_str(),
        "counting the events kept past keep-days");
    if (!pastKeep) {
        return pastKeep.error();
    }
    result.undeliveredPastKeep = *pastKeep;

    if (Status f = pruneToSize(result)) {
        return *f;
    }

    // The freed pages back to the file system, and the log folded into the file and emptied:
    // only when something went, since folding a long log in holds the receive path up.
    if (result.eventsRemoved > 0 || result.datagramsRemoved > 0) {
        if (Status f = db_.exec("PRAGMA incremental_vacuum", "giving freed room back")) {
            return *f;
        }
        if (Status f =
                db_.exec("PRAGMA wal_checkpoint(TRUNCATE)", "folding the log into the file")) {
            return *f;
        }
    }
    result.fileBytesAfter = FileBytesWithLog(options_.path);
    if (result.undeliveredPastKeep > 0) {
        result.blocked = std::to_string(result.undeliveredPastKeep) + " events older than " +
                         std::to_string(options_.keepDays) +
                         " days are kept: they are not yet delivered";
    }
    if (result.sizeBlockedByUndelivered) {
        if (!result.blocked.empty()) {
            result.blocked += "; ";
        }
        result.blocked += "the journal stays past its " + std::to_string(options_.maxBytes) +
                          " bytes: what is left is not yet delivered";
    }
    return result;
}

// ---- the reader ----

Result<std::unique_ptr<JournalReader>> JournalReader::Open(const std::filesystem::path& path) {
    if (!Exists(path)) {
        return Error{ErrorKind::Missing, "there is no journal at " + PathText(path)};
    }
    sql::Database db;
    if (Status failed = db.open(PathText(path), SQLITE_OPEN_READONLY)) {
        return *failed;
    }
    sqlite3_busy_timeout(db.get(), kReaderBusyMs);
    auto version = db.integer("PRAGMA user_version", "reading the journal " + PathText(path));
    if (!version) {
        return version.error();
    }
    // The versions differ in their indexes only: a reader reads them all.
    if (*version < 1 || *version > kSchemaVersion) {
        return Error{*version > kSchemaVersion ? ErrorKind::NewerVersion : ErrorKind::NotAJournal,
                     PathText(path) + " is journal version " + std::to_string(*version) +
                         "; this one reads version " + std::to_string(kSchemaVersion)};
    }
    return std::unique_ptr<JournalReader>(new JournalReader(std::move(db), path));
}

}  // namespace t55::journal
