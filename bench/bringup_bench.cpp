// A whole bring-up against the chip model, with a firmware image of 65535 bytes, the largest the
// PMD takes: the host CPU time it costs beside the time its traffic would take on the wire.
#include <benchmark/benchmark.h>

#include "bench/bench_board.h"

namespace {

using pmd_bench::booted_board;

void BM_bring_up(benchmark::State &state)
{
    booted_board board(false, 65535);
    const auto t0 = host::transport_get_stats();
    const auto a0 = host::alloc_get_stats();
    for (auto _ : state) {
        benchmark::DoNotOptimize(host::insmod(PMD_DRIVER_MODULE));
        host::rmmod();
    }
    const auto t1 = host::transport_get_stats();
    const double clocks = static_cast<double>(t1.clocks - t0.clocks);
    const double n = static_cast<double>(state.iterations());
    state.counters["transfers/op"] = static_cast<double>(t1.calls - t0.calls) / n;
    state.counters["allocs/op"] = static_cast<double>(host::alloc_get_stats().calls - a0.calls) / n;
    state.counters["wire_ms_400khz/op"] = clocks / 400.0 / n;
    pmd_bench::add_wire_ratios(state, clocks);
}
BENCHMARK(BM_bring_up)->Unit(benchmark::kMillisecond);

} // namespace
