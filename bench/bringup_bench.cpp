// A whole bring-up against the chip model, with a firmware image of 65535 bytes, the largest the
// PMD takes: the host CPU time it costs beside the time its traffic would take on the wire.
#include <benchmark/benchmark.h>

#include "bench/bench_board.h"

namespace {

using pmd_bench::booted_board;

void BM_bring_up(benchmark::State &state)
{
    booted_board board(false, 65535);
    if (!board.ok(state))
        return;
    const pmd_bench::meter m;
    for (auto _ : state) {
        if (!host::insmod(PMD_DRIVER_MODULE).loaded) {
            state.SkipWithError("the driver did not load");
            break;
        }
        host::rmmod();
    }
    m.finish(state);
}
BENCHMARK(BM_bring_up)->Unit(benchmark::kMillisecond);

} // namespace
