// What a site of 10,000 virtual readers costs: a simulated minute of automatic swipes, keypad
// entries, repeats and card leaves at a high rate (the "items" figure is events a second, the
// "speed" counter how many times faster than real time the minute ran); one search answered
// by every reader; and one acknowledgement looked up among all readers.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "protocol/CardReports.h"
#include "protocol/Codes.h"
#include "protocol/Discovery.h"
#include "sim/ReaderDiscovery.h"
#include "sim/VirtualSite.h"

namespace {

using t55::sim::SiteTime;
using t55::sim::VirtualSite;

constexpr std::size_t kReaders = 10000;
constexpr SiteTime kStart{std::chrono::hours(1)};

const std::vector<t55::sim::VirtualReader>& Readers() {
    static const std::vector<t55::sim::VirtualReader> readers =
        t55::sim::GenerateReaders(kReaders, {});
    return readers;
}

VirtualSite MakeSite(double perSecond) {
    t55::sim::SiteOptions options;
    options.activity.perSecond = perSecond;
    options.localTime = [] { return t55::sim::LocalSeconds{std::chrono::seconds(1798000000)}; };
    return VirtualSite(Readers(), {}, options, kStart);
}

// A minute in steps of 10 ms, as the site's poll loop would wake for events this close.
void MinuteOfActivity(benchmark::State& state) {
    const double perSecond = static_cast<double>(state.range(0));
    std::size_t events = 0;
    std::size_t datagrams = 0;
    for (auto _ : state) {
        state.PauseTiming();
        VirtualSite site = MakeSite(perSecond);
        state.ResumeTiming();
        for (SiteTime now = kStart; now <= kStart + std::chrono::minutes(1);
             now += std::chrono::milliseconds(10)) {
            const t55::sim::SiteStep step = site.Advance(now);
            events += step.events.size();
            datagrams += step.datagrams.size();
            benchmark::DoNotOptimize(step.datagrams.data());
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(events));
    state.counters["reports/minute"] = benchmark::Counter(static_cast<double>(datagrams) /
                                                          static_cast<double>(state.iterations()));
    // Simulated seconds per second of real time.
    state.counters["speed"] = benchmark::Counter(60.0 * static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}

// One search answered by all 10,000 readers.
void SearchAnsweredByAll(benchmark::State& state) {
    VirtualSite site = MakeSite(0);
    const std::vector<std::uint8_t> search = t55::protocol::EncodeSearchReaders();
    for (auto _ : state) {
        const t55::sim::SiteStep step = site.Receive(search, t55::sim::kSiteBroadcast);
        benchmark::DoNotOptimize(step.datagrams.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kReaders));
}

// The console's acknowledgement of a keypad entry, sent to the broadcast address: every reader
// looks at it, one counts it. Arg 1: each acknowledgement matches a report; arg 0: none does
// (another sequence number).
void Acknowledgement(benchmark::State& state) {
    const bool matching = state.range(0) != 0;
    VirtualSite site = MakeSite(0);
    // Every reader has a report awaiting its acknowledgement, so none is passed over cheaply.
    std::vector<std::vector<std::uint8_t>> reports;
    for (std::size_t i = 0; i < kReaders; ++i) {
        reports.push_back(site.PressKeys(i, "1234#").datagrams.front().bytes);
    }
    std::size_t next = 0;
    std::size_t counted = 0;
    for (auto _ : state) {
        const std::size_t reader = next++ % kReaders;
        std::vector<std::uint8_t> ack(t55::protocol::kAckSize);
        ack[0] = t55::protocol::ToByte(t55::protocol::CommandCode::Ack);
        std::copy_n(reports[reader].begin() + 1, ack.size() - 1, ack.begin() + 1);
        if (!matching) {
            ack[8] ^= 0x80;
        }
        const t55::sim::SiteStep step = site.Receive(ack, t55::sim::kSiteBroadcast);
        counted += step.events.size();
        if (matching) {
            // The next round finds a report awaiting again.
            state.PauseTiming();
            reports[reader] = site.PressKeys(reader, "1234#").datagrams.front().bytes;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["counted"] =
        benchmark::Counter(static_cast<double>(counted) / static_cast<double>(state.iterations()));
}

BENCHMARK(MinuteOfActivity)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(SearchAnsweredByAll)->Unit(benchmark::kMicrosecond);
BENCHMARK(Acknowledgement)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
