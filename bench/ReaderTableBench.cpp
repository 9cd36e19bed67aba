// What one report costs the reader table at site sizes of 100, 1,000 and 10,000 readers: a new
// reader appended, and a known reader reporting again (found by serial, moved to the bottom).
#include <benchmark/benchmark.h>

#include <cstdio>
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

BENCHMARK(NewReaders)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(ReportingAgain)->Arg(100)->Arg(1000)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
