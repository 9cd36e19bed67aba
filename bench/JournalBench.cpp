// What a journal commit costs the receive path, and what a query by card costs a large journal.
// Prints its figures; asserts nothing.
//
//   t55_bench_journal [folder]   (default: a new folder under the system's temporary folder)
//
// Commits: batches of 1 and 64 card swipes (a datagram row and an event row each), with
// synchronous NORMAL and FULL, each commit timed alone. Query: 1,000,000 events over 50,000
// cards, built in transactions of 10,000 rows, then a prune that finds nothing to remove, and the
// events of one card, timed per query.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "journal/Journal.h"

namespace {

using namespace t55::journal;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t kT0 = 1'780'000'000'000;

DatagramRecord SwipeRecord(std::uint32_t n, std::uint32_t card) {
    DatagramRecord r;
    r.msSinceEpoch = kT0 + n;
    r.direction = Direction::Received;
    r.peerAddress = "192.168.1.218";
    r.peerPort = 39169;
    r.fate = Fate::Handled;
    r.bytes = {0xD1,
               0xC0,
               0xA8,
               0x01,
               static_cast<std::uint8_t>(n % 200 + 1),
               static_cast<std::uint8_t>(n),
               static_cast<std::uint8_t>(n >> 8),
               static_cast<std::uint8_t>(n >> 16),
               static_cast<std::uint8_t>(n >> 24),
               static_cast<std::uint8_t>(card),
               static_cast<std::uint8_t>(card >> 8),
               static_cast<std::uint8_t>(card >> 16),
               static_cast<std::uint8_t>(card >> 24)};
    r.size = r.bytes.size();
    return r;
}

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double Percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1));
    return values[at];
}

std::filesystem::path FreshFolder(const std::filesystem::path& base, const std::string& name) {
    const auto folder = base / name;
    std::filesystem::remove_all(folder);
    return folder;
}

// With `checkpointEvery`, the log is folded into the file after that many commits, outside the
// timed commits, as a timer of the caller would; with `thread`, by the journal's own thread;
// without either, inside the commit that fills it.
void Commits(const std::filesystem::path& base, Sync sync, std::size_t rows, int commits,
             int checkpointEvery = 0, bool thread = false) {
    OpenOptions options;
    options.checkpoints = thread                ? Checkpoints::Background
                          : checkpointEvery > 0 ? Checkpoints::Caller
                                                : Checkpoints::InCommit;
    options.path = FreshFolder(base, std::string(sync == Sync::Full ? "full-" : "normal-") +
                                         std::to_string(rows)) /
                   "journal.sqlite";
    options.sync = sync;
    auto opened = Journal::Open(options);
    if (!opened) {
        std::printf("cannot open: %s\n", opened.error().text.c_str());
        return;
    }
    Journal& journal = *opened->journal;
    Batch batch;
    std::vector<double> times;
    std::uint32_t n = 0;
    const auto start = Clock::now();
    for (int c = 0; c < commits; ++c) {
        batch.clear();
        for (std::size_t i = 0; i < rows; ++i, ++n) {
            batch.add(SwipeRecord(n, n % 50'000));
        }
        const auto before = Clock::now();
        auto committed = journal.commit(batch);
        times.push_back(Ms(Clock::now() - before));
        if (!committed) {
            std::printf("commit failed: %s\n", committed.error().text.c_str());
            return;
        }
        if (checkpointEvery > 0 && (c + 1) % checkpointEvery == 0) {
            (void)journal.checkpoint();
        }
    }
    const double seconds = Ms(Clock::now() - start) / 1000.0;
    std::printf(
        "%-6s %2zu rows  checkpoint %-6s %6d commits  %8.0f commits/s  %9.0f rows/s  p50 %7.3f ms  "
        "p99 %7.3f ms  max %7.3f ms\n",
        sync == Sync::Full ? "full" : "normal", rows,
        thread                ? "thread"
        : checkpointEvery > 0 ? "apart"
                              : "inside",
        commits, commits / seconds,
        static_cast<double>(commits) * static_cast<double>(rows) / seconds, Percentile(times, 0.50),
        Percentile(times, 0.99), Percentile(times, 1.0));
}

void QueryByCard(const std::filesystem::path& base) {
    constexpr std::uint32_t kEvents = 1'000'000;
    constexpr std::uint32_t kCards = 50'000;
    constexpr std::uint32_t kChunk = 10'000;
    OpenOptions options;
    options.path = FreshFolder(base, "query") / "journal.sqlite";
    auto opened = Journal::Open(options);
    if (!opened) {
        std::printf("cannot open: %s\n", opened.error().text.c_str());
        return;
    }
    Journal& journal = *opened->journal;
    const auto buildStart = Clock::now();
    Batch batch;
    std::mt19937 random(55);
    std::uniform_int_distribution<std::uint32_t> anyCard(0, kCards - 1);
    for (std::uint32_t n = 0; n < kEvents;) {
        batch.clear();
        for (std::uint32_t i = 0; i < kChunk; ++i, ++n) {
            batch.add(SwipeRecord(n, 0x0B000000 + anyCard(random)));
        }
        if (auto committed = journal.commit(batch); !committed) {
            std::printf("commit failed: %s\n", committed.error().text.c_str());
            return;
        }
    }
    const double build = Ms(Clock::now() - buildStart) / 1000.0;
    auto stats = journal.stats();
    std::printf("built %u events in %.1f s (%.0f rows/s), file %.1f MB\n", kEvents, build,
                kEvents / build, stats ? static_cast<double>(stats->fileBytes) / 1e6 : 0.0);

    // What the prune timer costs the receive path when nothing is past keep-days or max-size.
    {
        const auto before = Clock::now();
        auto pruned = journal.prune(kT0 + kEvents);
        std::printf("prune with nothing to remove over %u events: %.1f ms%s\n", kEvents,
                    Ms(Clock::now() - before), pruned ? "" : " (failed)");
    }

    auto reader = JournalReader::Open(options.path);
    if (!reader) {
        std::printf("cannot open a reader: %s\n", reader.error().text.c_str());
        return;
    }
    std::vector<double> times;
    std::size_t found = 0;
    char card[16];
    for (int q = 0; q < 1000; ++q) {
        std::snprintf(card, sizeof card, "%08X", 0x0B000000 + anyCard(random));
        EventFilter filter;
        filter.card = card;
        const auto before = Clock::now();
        auto events = (*reader)->query(filter);
        times.push_back(Ms(Clock::now() - before));
        found += events ? events->size() : 0;
    }
    std::printf("query by card over %u events: p50 %.3f ms  p99 %.3f ms  (%.1f events a card)\n",
                kEvents, Percentile(times, 0.50), Percentile(times, 0.99),
                static_cast<double>(found) / 1000.0);

    times.clear();
    for (int q = 0; q < 20; ++q) {
        const auto before = Clock::now();
        auto s = (*reader)->stats();
        times.push_back(Ms(Clock::now() - before));
    }
    std::printf("stats over %u events: p50 %.3f ms\n", kEvents, Percentile(times, 0.50));
    times.clear();
    for (int q = 0; q < 1000; ++q) {
        const auto before = Clock::now();
        auto tail = (*reader)->eventsAfter(kEvents - 100 + static_cast<std::uint32_t>(q % 50), 100);
        times.push_back(Ms(Clock::now() - before));
    }
    std::printf("follow (events after an id, the last 100): p50 %.3f ms\n",
                Percentile(times, 0.50));
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path base;
    if (argc > 1) {
        base = argv[1];
    } else {
        std::string pattern = (std::filesystem::temp_directory_path() / "t55-journal-bench-XXXXXX");
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            return 1;
        }
        base = pattern;
    }
    std::printf("journal benchmark in %s\n", base.c_str());
    Commits(base, Sync::Normal, 1, 20'000);
    Commits(base, Sync::Normal, 64, 5'000);
    Commits(base, Sync::Normal, 1, 20'000, 1000);
    Commits(base, Sync::Normal, 64, 5'000, 100);
    Commits(base, Sync::Normal, 1, 20'000, 0, true);
    Commits(base, Sync::Normal, 64, 5'000, 0, true);
    Commits(base, Sync::Full, 1, 300);
    Commits(base, Sync::Full, 64, 300);
    QueryByCard(base);
    if (argc <= 1) {
        std::filesystem::remove_all(base);
    }
    return 0;
}
