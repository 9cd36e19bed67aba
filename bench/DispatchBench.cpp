// How fast the receive path decodes reports: a burst of swipes from many readers must keep up.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "protocol/Codes.h"
#include "protocol/Dispatch.h"

namespace {

using namespace t55::protocol;

// Times DispatchDatagram on three inputs: a 13-byte card swipe, a keypad report with 255 digits,
// and 300 zero bytes. Each benchmark builds its datagram once and hands it to Decode, which keeps
// one ConsoleState through all iterations and reports datagrams per second.
void Decode(benchmark::State& bench, const std::vector<std::uint8_t>& datagram) {
    ConsoleState state;
    const DecodeInputs inputs;
    for (auto _ : bench) {
        auto dispatched = DispatchDatagram(datagram, state, inputs);
        // Keeps the compiler from dropping the decoding because its result is unused.
        benchmark::DoNotOptimize(dispatched);
    }
    bench.SetItemsProcessed(static_cast<std::int64_t>(bench.iterations()));
}

void BM_CardSwipe(benchmark::State& bench) {
    Decode(bench,
           {ToByte(ReportCode::CardSwipe), 192, 168, 1, 218, 5, 0, 42, 0, 0x9C, 0x2E, 0x5F, 0x0B});
}
BENCHMARK(BM_CardSwipe);

void BM_KeypadFull(benchmark::State& bench) {
    // The last of these ten bytes, 255, matches the number of digits appended below, so change
    // both together.
    std::vector<std::uint8_t> datagram{ToByte(ReportCode::KeypadOld), 10, 0, 0, 7, 1, 0, 1, 0, 255};
    for (int i = 0; i < 255; ++i) {
        datagram.push_back(static_cast<std::uint8_t>('0' + i % 10));
    }
    Decode(bench, datagram);
}
BENCHMARK(BM_KeypadFull);

void BM_IgnoredCode(benchmark::State& bench) {
    Decode(bench, std::vector<std::uint8_t>(300, 0x00));
}
BENCHMARK(BM_IgnoredCode);

}  // namespace

BENCHMARK_MAIN();
