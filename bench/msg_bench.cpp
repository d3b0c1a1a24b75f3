// A get of the firmware's parameter block against the chip model: one whole transaction of 16
// transfers, its host CPU time beside the time those transfers take on the wire.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/bench_board.h"
#include "driver/messaging/pmd_msg.h"

namespace {

void BM_get_msg(benchmark::State &state)
{
    pmd_bench::booted_board board;
    if (!board.ok(state))
        return;
    auto *handler = reinterpret_cast<decltype(::pmd_msg_handler) *>(host::module_symbol("pmd_msg_handler"));
    if (handler == nullptr) {
        state.SkipWithError("the driver has no pmd_msg_handler");
        return;
    }
    uint16_t data[150] = {};
    const pmd_bench::meter m;
    for (auto _ : state) {
        if (handler(0, data, sizeof data) != 0) {
            state.SkipWithError("the get failed");
            break;
        }
        benchmark::DoNotOptimize(data);
    }
    m.finish(state);
}
BENCHMARK(BM_get_msg)->Unit(benchmark::kMicrosecond);

} // namespace
