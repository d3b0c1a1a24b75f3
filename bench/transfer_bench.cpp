// Cost of the driver's transfer routine and of a control-device request, on the host: CPU time
// per call, allocations per call, and the I2C clocks each would take on the wire.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/bench_board.h"
#include "driver/control/pmd_ioctl.h"
#include "host/chrdev.h"
#include "host/kernel_log.h"
#include "host/module_loader.h"
#include "host/transport.h"
#include "host/user_request.h"

namespace {

using i2c_op = int (*)(uint8_t, uint16_t, void *, uint16_t, int);
using pmd_bench::add_counters;
using pmd_bench::booted_board;

void BM_i2c_transfer(benchmark::State &state)
{
    booted_board board;
    auto op = reinterpret_cast<i2c_op>(host::module_symbol("pmd_dev_i2c_op"));
    const bool is_read = state.range(1) != 0;
    std::vector<uint8_t> buf(static_cast<size_t>(state.range(0)));
    const auto a0 = host::alloc_get_stats();
    const auto t0 = host::transport_get_stats();
    for (auto _ : state)
        benchmark::DoNotOptimize(op(1, 0, buf.data(), static_cast<uint16_t>(buf.size()), is_read ? 1 : 0));
    add_counters(state, a0, t0);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_i2c_transfer)->ArgsProduct({{4, 16, 300, 64000}, {0, 1}})->ArgNames({"len", "read"});

void BM_ioctl_i2c_read(benchmark::State &state)
{
    booted_board board;
    host::device_fd laser_dev(host::chrdev_open(PMD_DEV_MAJOR, 0));
    std::vector<uint8_t> data(PMD_IOCTL_DATA_MAX);
    const host::user_request read(0, 0x280, static_cast<uint16_t>(state.range(0)), data.data(), data.size());
    const auto a0 = host::alloc_get_stats();
    const auto t0 = host::transport_get_stats();
    for (auto _ : state)
        benchmark::DoNotOptimize(read.issue(laser_dev.get(), PMD_IOCTL_I2C_READ));
    add_counters(state, a0, t0);
}
BENCHMARK(BM_ioctl_i2c_read)->Arg(4)->Arg(300);

} // namespace

BENCHMARK_MAIN();
