// The journal's checkpoints on a thread of their own.
#include "journal/Checkpointer.h"

namespace t55::journal {

Status Checkpointer::start(const std::string& path) {
    if (Status failed = db_.open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX)) {
        return failed;
    }
    // A connection finds the log on its first read; until then it has none to checkpoint.
    if (auto read = db_.integer("PRAGMA user_version", "opening the journal for checkpoints");
        !read) {
        db_.close();
        return read.error();
    }
    thread_ = std::thread([this] { run(); });
    return std::nullopt;
}

void Checkpointer::stop() {
    if (thread_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    db_.close();
}

void Checkpointer::logGrew(int pages) {
    if (pages < kPages) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        if (wanted_) {
            return;
        }
        wanted_ = true;
    }
    wake_.notify_one();
}

std::uint64_t Checkpointer::runs() const {
    std::lock_guard lock(mutex_);
    return runs_;
}

void Checkpointer::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return wanted_ || stopping_; });
        if (stopping_) {
            return;
        }
        // A commit during this checkpoint asks for the next one.
        wanted_ = false;
        lock.unlock();
        // A failure (the file gone, the disk full) is the writer's to notice and tell: its next
        // commit fails too, or the next checkpoint succeeds.
        (void)sqlite3_wal_checkpoint_v2(db_.get(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr,
                                        nullptr);
        lock.lock();
        ++runs_;
    }
}

}  // namespace t55::journal
