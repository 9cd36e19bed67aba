// What one report costs the reader table at site sizes of 100, 1,000 and 10,000 readers: a new
// reader appended, and a known reader reporting again (found by serial, moved to the bottom);
// and what a full table of the default bound costs in memory, before and after a million
// forged answers with new serials.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/ReaderTable.h"

namespace {

using t55::core::ReaderRow;
using t55::core::ReaderTable;

ReaderRow MakeRow(std::size_t n) {
    char serial[16];
    std::snprintf(serial, sizeof serial, "%03zu-%03zu-%03zu-%03zu", n >> 24 & 255, n >> 16 & 255,
                  n >> 8 & 255, n & 255);
    return ReaderRow{"00001",
                     "010.055.000.007",
                     "255.255.255.000",
                     "39169",
                     "0",
                     "010.055.000.001",
                     "00-1A-2B-3C-4D-5E",
                     "010.055.000.100",
                     "A1-B2-C3-D4-E5-F6",
                     "0",
                     serial,
                     "12:34:56"};
}

std::vector<ReaderRow> MakeRows(std::size_t count) {
    std::vector<ReaderRow> rows;
    rows.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        rows.push_back(MakeRow(i));
    }
    return rows;
}

// Filling an empty table with N readers that are all new: the cost per report, averaged.
void NewReaders(benchmark::State& state) {
    const auto rows = MakeRows(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        ReaderTable table;
        for (const ReaderRow& row : rows) {
            benchmark::DoNotOptimize(table.AddOrReplace(row));
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A full table of N readers, each report from one of them at random.
void ReportingAgain(benchmark::State& state) {
    const auto rows = MakeRows(static_cast<std::size_t>(state.range(0)));
    ReaderTable table;
    for (const ReaderRow& row : rows) {
        table.AddOrReplace(row);
    }
    std::mt19937 random(7);
    std::vector<std::size_t> order(4096);
    for (auto& i : order) {
        i = random() % rows.size();
    }
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.AddOrReplace(rows[order[next++ % order.size()]]));
    }
    state.SetItemsProcessed(state.iterations());
}

// Heap bytes the program holds, as the allocator counts them.
double HeapBytes() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

// Resident set size in bytes.
double RssBytes() {
    std::ifstream statm("/proc/self/statm");
    double pages = 0;
    double resident = 0;
    statm >> pages >> resident;
    return resident * 4096;
}

// A table filled to its default bound, then a million answers with serials it has not seen:
// the memory a full table holds, per row, and what the flood adds to it (nothing, once full).
void FullTableMemory(benchmark::State& state) {
    const std::size_t rows = t55::core::kDefaultMaxReaders;
    for (auto _ : state) {
        const double heapBefore = HeapBytes();
        const double rssBefore = RssBytes();
        ReaderTable table;
        for (std::size_t i = 0; i < rows; ++i) {
            table.AddOrReplace(MakeRow(i));
        }
        const double heapFull = HeapBytes();
        const double rssFull = RssBytes();
        for (std::size_t i = rows; i < rows + 1'000'000; ++i) {
            benchmark::DoNotOptimize(table.AddOrReplace(MakeRow(i)));
        }
        state.counters["rows"] = static_cast<double>(table.Size());
        state.counters["dropped"] = static_cast<double>(table.Dropped());
        state.counters["heap_bytes_per_row"] = (heapFull - heapBefore) / static_cast<double>(rows);
        state.counters["rss_bytes_per_row"] = (rssFull - rssBefore) / static_cast<double>(rows);
        state.counters["heap_MB_full"] = (heapFull - heapBefore) / 1e6;
        state.counters["heap_MB_added_by_1M_forged"] = (HeapBytes() - heapFull) / 1e6;
    }
}

BENCHMARK(NewReaders)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(ReportingAgain)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(FullTableMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
