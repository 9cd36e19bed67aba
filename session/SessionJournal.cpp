// The receive session's side of the journal.
#include "session/SessionJournal.h"

#include <QLoggingCategory>
#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "journal/DefaultPath.h"
#include "net/Logging.h"

namespace t55::session {
namespace {

journal::Fate FateOf(TrafficFate fate) {
    switch (fate) {
        case TrafficFate::Handled: return journal::Fate::Handled;
        case TrafficFate::Abandoned: return journal::Fate::Abandoned;
        case TrafficFate::DroppedOwnEcho: return journal::Fate::DroppedOwnEcho;
        case TrafficFate::DroppedOversize: return journal::Fate::DroppedOversize;
        case TrafficFate::Sent: return journal::Fate::Sent;
        case TrafficFate::ReplyRefusedAddress: return journal::Fate::ReplyRefusedAddress;
        case TrafficFate::ReplyDroppedFullQueue: return journal::Fate::ReplyDroppedFullQueue;
        case TrafficFate::ReplyDroppedUnresolved: return journal::Fate::ReplyDroppedUnresolved;
        case TrafficFate::SendFailed:
        case TrafficFate::ReplyWithheld: break;
    }
    return journal::Fate::SendFailed;
}

// The commits whose rows followFromId() finds.
constexpr std::size_t kRememberedCommits = 8;

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

JournalOpening OpenJournal(const settings::JournalSettings& settings,
                           const std::optional<std::filesystem::path>& path, bool outbox) {
    JournalOpening opening;
    if (path) {
        opening.path = *path;
    } else if (!settings.enabled) {
        opening.off = true;
        return opening;
    } else if (!settings.path.empty()) {
        opening.path = settings.path;
    } else if (const auto fallback = journal::DefaultJournalPath()) {
        opening.path = *fallback;
    } else {
        opening.off = true;
        opening.error =
            journal::Error{journal::ErrorKind::Missing, "neither XDG_DATA_HOME nor HOME is set"};
        return opening;
    }
    journal::OpenOptions options;
    options.path = opening.path;
    options.sync = settings.fullSync ? journal::Sync::Full : journal::Sync::Normal;
    options.keepDays = settings.keepDays;
    options.maxBytes = settings.maxBytes;
    // Without an outbox nothing is ever delivered, and pruning goes by age and size alone; with
    // one, an event the broker has not taken yet is never pruned, however long it is away.
    options.keepUndelivered = outbox;
    // With sync=normal no commit, and so no acknowledgement, waits for the log to be folded into
    // the file. With sync=full the commit folds it in: a log that the thread lets grow past its
    // first 1000 pages makes every commit's sync slower (p50 180 -> 420-700 us at 5,000/s).
    options.checkpoints =
        settings.fullSync ? journal::Checkpoints::InCommit : journal::Checkpoints::Background;
    journal::Result<journal::Opened> opened = journal::Journal::Open(options);
    if (!opened) {
        opening.error = opened.error();
        return opening;
    }
    opening.journal = std::move(opened->journal);
    opening.movedAside = opened->movedAside;
    return opening;
}

SessionJournal::SessionJournal(std::unique_ptr<journal::Journal> journal, std::size_t mostWaiting,
                               QObject* parent)
    : QObject(parent),
      journal_(std::move(journal)),
      options_(journal_->options()),
      mostWaiting_(std::max<std::size_t>(mostWaiting, 2)) {
    retryTimer_.setInterval(kJournalRetryPeriod);
    connect(&retryTimer_, &QTimer::timeout, this, &SessionJournal::retry);
    idleTimer_.setSingleShot(true);
    idleTimer_.setInterval(kJournalIdleCommit);
    connect(&idleTimer_, &QTimer::timeout, this, [this] {
        if (!failing_) {
            commitWaiting();
        }
        if (journal_ && options_.checkpoints == journal::Checkpoints::Caller) {
            // A quiet moment: no commit waits for the log to be folded in.
            if (const journal::Status failed = journal_->checkpoint()) {
                qCWarning(net::lcReceive).noquote()
                    << "journal checkpoint failed:" << QString::fromStdString(failed->text);
            }
        }
    });
    pruneTimer_.setInterval(
        std::chrono::duration_cast<std::chrono::milliseconds>(kJournalPrunePeriod));
    connect(&pruneTimer_, &QTimer::timeout, this, &SessionJournal::prune);
    pruneTimer_.start();
}

SessionJournal::~SessionJournal() {
    // What waits is kept if it can be: a watch stopped with SIGTERM loses no row. Nobody is
    // left to tell how that went.
    listener_ = nullptr;
    if (!failing_) {
        commitWaiting();
    }
}

void SessionJournal::add(const TrafficEntry& entry) {
    if (entry.fate == TrafficFate::ReplyWithheld) {
        return;
    }
    if (batch_.size() >= mostWaiting_) {
        letGoOfOldest();
    }
    journal::DatagramRecord& record = record_;
    const bool received = entry.direction == TrafficDirection::Received;
    record.msSinceEpoch = entry.msSinceEpoch;
    record.direction = received ? journal::Direction::Received : journal::Direction::Sent;
    record.reply = entry.reply;
    // A sent datagram's destination as it was given when it is no dotted address.
    if (received || entry.sentToAddress) {
        record.peerAddress = entry.peer.address.Text();
    } else {
        record.peerAddress = entry.sentTo;
    }
    record.peerPort = entry.peer.port;
    record.fate = FateOf(entry.fate);
    record.size = entry.size;
    record.bytes.assign(entry.bytes.begin(), entry.bytes.end());
    record.failure = entry.failure;
    batch_.add(record);
    acknowledged_.push_back(!received && entry.reply && entry.fate == TrafficFate::Sent);
    rowSequences_.push_back(entry.sequence);
}

void SessionJournal::letGoOfOldest() {
    // A tenth at a time, so that a long failure compacts the batch seldom. Rows of replies that
    // went out stay: their reports were acknowledged.
    const std::size_t wanted = std::max<std::size_t>(1, mostWaiting_ / 10);
    std::vector<bool> dropped(acknowledged_.size(), false);
    std::size_t count = 0;
    for (std::size_t i = 0; i < acknowledged_.size() && count < wanted; ++i) {
        if (!acknowledged_[i]) {
            dropped[i] = true;
            ++count;
        }
    }
    batch_.drop(dropped);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < acknowledged_.size(); ++i) {
        if (!dropped[i]) {
            rowSequences_[kept] = rowSequences_[i];
            acknowledged_[kept++] = acknowledged_[i];
        }
    }
    acknowledged_.resize(kept);
    rowSequences_.resize(kept);
    counts_.rowsDropped += count;
    if (count > 0) {
        qCWarning(net::lcReceive).noquote()
            << QStringLiteral(
                   "journal: %1 waiting rows of datagrams not acknowledged let go (%2 "
                   "since the start)")
                   .arg(count)
                   .arg(counts_.rowsDropped);
    }
}

bool SessionJournal::commitBeforeReplies() {
    if (failing_) {
        return false;  // the retry timer tries; until then nothing is acknowledged
    }
    return commitWaiting();
}

void SessionJournal::commitSoon() {
    if (!batch_.empty() && !failing_ && !idleTimer_.isActive()) {
        idleTimer_.start();
    }
}

bool SessionJournal::commitWaiting() {
    if (batch_.empty()) {
        return true;
    }
    journal::Result<journal::Committed> committed =
        journal_ ? journal_->commit(batch_) : journal::Result<journal::Committed>(*reopenError_);
    if (!committed) {
        ++counts_.failedCommits;
        const bool wasFailing = failing_;
        failing_ = true;
        failure_ = committed.error().text;
        failureKind_ = committed.error().kind;
        if (!retryTimer_.isActive()) {
            retryTimer_.start();
        }
        idleTimer_.stop();
        if (!wasFailing) {
            qCWarning(net::lcReceive).noquote()
                << "journal commit failed, not acknowledging:" << QString::fromStdString(failure_);
            tell();
        }
        return false;
    }
    ++counts_.commits;
    counts_.rowsKept += committed->datagrams;
    if (committed->datagrams > 0) {
        lastKeptId_ = committed->firstDatagramId +
                      static_cast<std::int64_t>(committed->datagrams) - 1;
        // The room of the oldest goes to the newest.
        Kept kept;
        if (lastKept_.size() >= kRememberedCommits) {
            kept = std::move(lastKept_.front());
            lastKept_.pop_front();
        }
        kept.sequences.swap(rowSequences_);
        kept.firstId = committed->firstDatagramId;
        lastKept_.push_back(std::move(kept));
    }
    rowSequences_.clear();
    batch_.clear();
    acknowledged_.clear();
    if (failing_) {
        failing_ = false;
        failure_.clear();
        retryTimer_.stop();
        qCInfo(net::lcReceive) << "journal keeps again: acknowledging";
        tell();
    }
    return true;
}

void SessionJournal::reopen() {
    // The file was removed or replaced under the journal: what it held is out of reach, but the
    // reports from now on can be kept in a new one at the same place. The old one's lock goes
    // first, so that the new one can take it.
    journal_.reset();
    journal::Result<journal::Opened> opened = journal::Journal::Open(options_);
    if (!opened) {
        reopenError_ = opened.error();
        return;
    }
    reopenError_.reset();
    journal_ = std::move(opened->journal);
    qCWarning(net::lcReceive).noquote() << "journal: the file was gone; a new one begun at"
                                        << QString::fromStdString(options_.path.string());
}

void SessionJournal::retry() {
    if (failureKind_ == journal::ErrorKind::Gone || !journal_) {
        reopen();
    }
    if (batch_.empty()) {
        // Nothing came to try with: an empty commit proves nothing, so a row-less probe is not
        // made; the next batch's commit is the try.
        failing_ = false;
        failure_.clear();
        retryTimer_.stop();
        tell();
        return;
    }
    commitWaiting();
}

void SessionJournal::prune() {
    if (!journal_) {
        return;
    }
    const journal::Result<journal::PruneResult> pruned = journal_->prune(NowMs());
    if (!pruned) {
        qCWarning(net::lcReceive).noquote()
            << "journal prune failed:" << QString::fromStdString(pruned.error().text);
        return;
    }
    if (!pruned->blocked.empty()) {
        qCWarning(net::lcReceive).noquote()
            << "journal prune:" << QString::fromStdString(pruned->blocked);
    }
}

std::optional<std::int64_t> SessionJournal::followFromId(
    std::optional<std::uint64_t> sequence) const {
    if (!sequence) {
        return lastKeptId_;
    }
    for (auto kept = lastKept_.rbegin(); kept != lastKept_.rend(); ++kept) {
        const auto at = std::find(kept->sequences.begin(), kept->sequences.end(), *sequence);
        if (at != kept->sequences.end()) {
            return kept->firstId + (at - kept->sequences.begin()) - 1;
        }
    }
    const bool waiting =
        std::find(rowSequences_.begin(), rowSequences_.end(), *sequence) != rowSequences_.end();
    const bool newer = lastKept_.empty() || lastKept_.back().sequences.empty() ||
                       *sequence > lastKept_.back().sequences.back();
    if (waiting || newer) {
        return lastKeptId_;
    }
    return std::nullopt;
}

void SessionJournal::tell() {
    if (listener_) {
        listener_(JournalNews{failing_, failure_});
    }
}

}  // namespace t55::session
