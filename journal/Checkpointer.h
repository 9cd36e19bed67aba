// Folds the journal's log into its file from a thread and a connection of its own, so that no
// commit waits for it: the writer's connection tells it, after a commit, how long the log is,
// and past a threshold the thread runs a PASSIVE checkpoint, which never blocks the writer (it
// copies what the log holds while the writer goes on appending) and never waits for readers.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "journal/Error.h"
#include "journal/Sqlite.h"

namespace t55::journal {

class Checkpointer {
public:
    // The log's length in pages past which a commit wakes the thread. The first commit after a
    // log folded in whole starts it again from its beginning, and syncs its header to the disk
    // while the replies wait: a longer log (about 40 MB) makes that ten times rarer than
    // SQLite's own 1000 pages.
    static constexpr int kPages = 10'000;

    Checkpointer() = default;
    ~Checkpointer() { stop(); }
    Checkpointer(const Checkpointer&) = delete;
    Checkpointer& operator=(const Checkpointer&) = delete;

    // Opens the second connection on the journal at `path` and starts the thread.
    Status start(const std::string& path);
    // Lets the thread finish the checkpoint it runs, then closes its connection.
    void stop();

    // From the writer's thread, after a commit left the log `pages` long; cheap, never waits for
    // a checkpoint.
    void logGrew(int pages);

    // The checkpoints run, for tests and benchmarks.
    std::uint64_t runs() const;

private:
    void run();

    sql::Database db_;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool wanted_ = false;
    bool stopping_ = false;
    std::uint64_t runs_ = 0;
};

}  // namespace t55::journal
