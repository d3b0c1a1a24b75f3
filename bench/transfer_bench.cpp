// Cost of the driver's transfer routine and of a control-device request, on the host: CPU time
// per call, allocations per call, and the I2C clocks each would take on the wire.
#include <benchmark/benchmark.h>

#include <vector>

#include "driver/control/pmd_ioctl.h"
#include "driver/core/pmd_log.h"
#include "host/alloc.h"
#include "host/board.h"
#include "host/chrdev.h"
#include "host/kernel_log.h"
#include "host/module_loader.h"
#include "host/transport.h"
#include "host/user_request.h"

namespace {

using i2c_op = int (*)(uint8_t, uint16_t, void *, uint16_t, int);

// A booted board with the driver's logging off, so the figures are the transfer's own.
class booted_board {
public:
    booted_board()
    {
        host::board_start({});
        host::log_facility_set_level(PMD_LOG_ID, host::log_level_off);
        host::insmod(PMD_DRIVER_MODULE);
    }
    ~booted_board() { host::board_stop(); }
};

void add_counters(benchmark::State &state, const host::alloc_stats &a0, const host::transport_stats &t0)
{
    const auto a1 = host::alloc_get_stats();
    const auto t1 = host::transport_get_stats();
    const double n = static_cast<double>(state.iterations());
    state.counters["allocs/op"] = static_cast<double>(a1.calls - a0.calls) / n;
    state.counters["i2c_clocks/op"] = static_cast<double>(t1.clocks - t0.clocks) / n;
}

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
