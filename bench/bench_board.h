// What every benchmark here starts from: a booted board with the driver's logging off, so the
// figures are the driver's own, and the per-operation counters taken over the timed loop.
#pragma once

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "driver/core/pmd_log.h"
#include "driver/regfile/pmd_file.h"
#include "tools/pmd-board/sample_firmware.h"
#include "host/alloc.h"
#include "host/board.h"
#include "host/kernel_log.h"
#include "host/module_loader.h"
#include "host/transport.h"

namespace pmd_bench {

// A started board with a firmware image of image_len bytes (the sample one by default), the
// driver loaded unless asked otherwise.
class booted_board {
public:
    explicit booted_board(bool load = true, size_t image_len = PMD_SAMPLE_FIRMWARE_LEN)
    {
        char dir[] = "/tmp/pmd-bench-XXXXXX";
        if (mkdtemp(dir) != nullptr)
            dir_ = dir;
        host::board_options options;
        options.root = dir_;
        host::board_start({}, options);
        std::ofstream image(dir_ + PMD_FW_IMAGE_PATH, std::ios::binary);
        for (uint32_t i = 0; i < image_len; i++)
            image.put(static_cast<char>(pmd_sample_firmware_byte(i)));
        image.close();
        host::log_facility_set_level(PMD_LOG_ID, host::log_level_off);
        if (load)
            host::insmod(PMD_DRIVER_MODULE);
    }
    ~booted_board()
    {
        host::board_stop();
        std::error_code ignored;
        if (!dir_.empty())
            std::filesystem::remove_all(dir_, ignored);
    }

private:
    std::string dir_; // the board's root, for this run only
};

// Allocations and I2C clocks per iteration since the counts a0 and t0 were taken.
inline void add_counters(benchmark::State &state, const host::alloc_stats &a0, const host::transport_stats &t0)
{
    const auto a1 = host::alloc_get_stats();
    const auto t1 = host::transport_get_stats();
    const double n = static_cast<double>(state.iterations());
    state.counters["allocs/op"] = static_cast<double>(a1.calls - a0.calls) / n;
    state.counters["i2c_clocks/op"] = static_cast<double>(t1.clocks - t0.clocks) / n;
}

// The traffic's time on the wire beside the host CPU time of the timed loop, as fractions: host
// CPU per second of wire at 400 kHz and at 1 MHz. clocks: the I2C clocks of the whole loop.
inline void add_wire_ratios(benchmark::State &state, double clocks)
{
    // Seconds on the wire per second of host CPU, inverted: host CPU per second of wire.
    state.counters["cpu_per_wire_400khz"] =
        benchmark::Counter(clocks / 400e3, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["cpu_per_wire_1mhz"] =
        benchmark::Counter(clocks / 1e6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace pmd_bench
