// Cost of the driver's transfer routine and of a control-device request on the host: against a
// transport with nothing on the other end (the driver's own cost and the transport's
// bookkeeping), against the chip model, and through the whole ioctl with its user copies; and
// two memory copies of a frame's size, the least a transfer that lands in the chip can cost.
// The request path's baseline frames the same transfer and hands it to the same transport
// through a function pointer, with nothing between.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "bench/bench_board.h"
#include "driver/control/pmd_ioctl.h"
#include "driver/platform/gpon_phy_i2c.h"
#include "driver/pmd_access/pmd_wire.h"
#include "host/chrdev.h"
#include "host/file_table.h"
#include "host/module_loader.h"
#include "host/transport.h"
#include "host/user_request.h"

namespace {

using i2c_op = int (*)(uint8_t, uint16_t, void *, uint16_t, int);
using pmd_bench::booted_board;
using pmd_bench::meter;

constexpr uint8_t client_iram = 1;

// len bytes to or from the start of IRAM, one pmd_dev_i2c_op a time.
void run_i2c_op(benchmark::State &state, size_t len, bool is_read)
{
    auto op = reinterpret_cast<i2c_op>(host::module_symbol("pmd_dev_i2c_op"));
    std::vector<uint8_t> buf(len);
    const meter m;
    for (auto _ : state) {
        if (op(client_iram, 0, buf.data(), static_cast<uint16_t>(len), is_read ? 1 : 0) != 0) {
            state.SkipWithError("a transfer failed");
            break;
        }
        benchmark::DoNotOptimize(buf.data());
    }
    m.finish(state);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * len));
}

// Every frame acknowledged whole and nothing done with it.
void BM_i2c_op_null_transport(benchmark::State &state)
{
    booted_board board;
    if (!board.ok(state))
        return;
    host::transport_attach({[](uint8_t, const uint8_t *, size_t len) { return static_cast<int>(len); },
                            [](uint8_t, const uint8_t *, uint8_t *, size_t len) { return static_cast<int>(len); }});
    run_i2c_op(state, 4, state.range(0) != 0);
}
BENCHMARK(BM_i2c_op_null_transport)->Arg(0)->Arg(1)->ArgName("read");

void BM_i2c_op_model(benchmark::State &state)
{
    booted_board board;
    if (!board.ok(state))
        return;
    run_i2c_op(state, static_cast<size_t>(state.range(0)), state.range(1) != 0);
}
BENCHMARK(BM_i2c_op_model)->ArgsProduct({{4, 16, 300, 64000}, {0, 1}})->ArgNames({"len", "read"});

using phy_fn = int (*)(uint8_t client, uint8_t *buf, uint16_t len);

// The least a request of len bytes at offset 0 of IRAM can cost on this transport: the frame
// built on the stack (header, and for a write the payload), one call of the transport through
// a pointer, and for a read the data copied back out. False when the transport refused it.
bool baseline_transfer(phy_fn phy, uint8_t *data, uint16_t len, bool is_read)
{
    uint8_t frame[PMD_FRAME_HEADER_LEN + PMD_IOCTL_DATA_MAX];
    pmd_wire_put_header(frame, is_read ? 1 : 0, 0);
    if (is_read) {
        if (phy(client_iram, frame, len) != len)
            return false;
        std::memcpy(data, frame, len);
        return true;
    }
    std::memcpy(frame + PMD_FRAME_HEADER_LEN, data, len);
    const int whole = static_cast<int>(PMD_FRAME_HEADER_LEN + len);
    return phy(client_iram, frame, static_cast<uint16_t>(whole)) == whole;
}

// Seconds of n baseline transfers, measured right after the benchmark's own loop.
double baseline_seconds(benchmark::IterationCount n, uint8_t *data, uint16_t len, bool is_read)
{
    phy_fn volatile phy = is_read ? gponPhy_read : gponPhy_write;
    const auto start = std::chrono::steady_clock::now();
    for (benchmark::IterationCount i = 0; i < n; i++) {
        if (!baseline_transfer(phy, data, len, is_read))
            return -1;
        benchmark::DoNotOptimize(data);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The raw I2C commands on laser_dev as a user program issues them: the record and the data
// copied between user space and the driver, under the driver's lock, one transfer each. For
// 4 bytes, ratio_to_baseline is the loop's time over that of as many baseline transfers.
void BM_ioctl_i2c(benchmark::State &state)
{
    booted_board board;
    if (!board.ok(state))
        return;
    host::device_fd laser_dev(host::chrdev_open(PMD_DEV_MAJOR, 0));
    std::vector<uint8_t> data(PMD_IOCTL_DATA_MAX);
    const auto len = static_cast<uint16_t>(state.range(0));
    const bool is_read = state.range(1) != 0;
    const unsigned int cmd = is_read ? PMD_IOCTL_I2C_READ : PMD_IOCTL_I2C_WRITE;
    const host::user_request request(client_iram, 0, len, data.data(), data.size());
    const meter m;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (request.issue(laser_dev.get(), cmd) != 0) {
            state.SkipWithError("a request failed");
            break;
        }
    }
    const double ioctl_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.finish(state);
    if (len != 4 || state.iterations() == 0)
        return;
    const double baseline = baseline_seconds(state.iterations(), data.data(), len, is_read);
    if (baseline <= 0) {
        state.SkipWithError("a baseline transfer failed");
        return;
    }
    state.counters["ratio_to_baseline"] = ioctl_seconds / baseline;
}
BENCHMARK(BM_ioctl_i2c)->ArgsProduct({{4, 300}, {0, 1}})->ArgNames({"len", "read"});

// The baseline alone, for its own time per transfer.
void BM_ioctl_baseline(benchmark::State &state)
{
    booted_board board;
    if (!board.ok(state))
        return;
    std::vector<uint8_t> data(PMD_IOCTL_DATA_MAX);
    const bool is_read = state.range(0) != 0;
    phy_fn volatile phy = is_read ? gponPhy_read : gponPhy_write;
    const meter m;
    for (auto _ : state) {
        if (!baseline_transfer(phy, data.data(), 4, is_read)) {
            state.SkipWithError("a baseline transfer failed");
            break;
        }
        benchmark::DoNotOptimize(data.data());
    }
    m.finish(state);
}
BENCHMARK(BM_ioctl_baseline)->Arg(0)->Arg(1)->ArgName("read");

// The yardstick for a transfer of len bytes: the caller's bytes into a frame, the frame into
// the chip's memory.
void BM_two_copies(benchmark::State &state)
{
    const auto len = static_cast<size_t>(state.range(0));
    std::vector<uint8_t> from(len, 0x5A), frame(len), chip(len);
    for (auto _ : state) {
        std::memcpy(frame.data(), from.data(), len);
        benchmark::DoNotOptimize(frame.data());
        std::memcpy(chip.data(), frame.data(), len);
        benchmark::DoNotOptimize(chip.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * len));
}
BENCHMARK(BM_two_copies)->Arg(64000)->ArgName("len");

} // namespace

BENCHMARK_MAIN();
