// What every benchmark here starts from: a booted board with the driver's logging off, so the
// figures are the driver's own, and the per-operation counters taken over the timed loop.
#pragma once

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "driver/core/pmd_module.h"
#include "driver/regfile/pmd_file.h"
#include "firmware/sample_firmware.h"
#include "host/alloc.h"
#include "host/board.h"
#include "host/kernel_log.h"
#include "host/module_loader.h"
#include "host/transport.h"

namespace pmd_bench {

// A started board with a firmware image of image_len bytes (the sample one by default), the
// driver loaded unless asked otherwise. The model keeps no record of the frames, as on the
// board tool. ok() is false, with why() telling, when the board did not come up.
class booted_board {
public:
    explicit booted_board(bool load = true, size_t image_len = PMD_SAMPLE_FIRMWARE_LEN)
    {
        char dir[] = "/tmp/pmd-bench-XXXXXX";
        if (mkdtemp(dir) == nullptr) {
            why_ = "cannot make a temporary directory";
            return;
        }
        dir_ = dir;
        host::board_options options;
        options.root = dir_;
        options.keep_frame_record = false;
        why_ = host::board_start({}, options);
        if (!why_.empty())
            return;
        std::ofstream image(dir_ + PMD_FW_IMAGE_PATH, std::ios::binary);
        for (uint32_t i = 0; i < image_len; i++)
            image.put(static_cast<char>(pmd_sample_firmware_byte(i)));
        image.close();
        host::log_facility_set_level(PMD_LOG_ID, host::log_level_off);
        if (load && !host::insmod(PMD_DRIVER_MODULE).loaded)
            why_ = "the driver did not load";
    }
    ~booted_board()
    {
        host::board_stop();
        std::error_code ignored;
        if (!dir_.empty())
            std::filesystem::remove_all(dir_, ignored);
    }
    // False after SkipWithError on state, so that the benchmark returns at once.
    bool ok(benchmark::State &state) const
    {
        if (!why_.empty())
            state.SkipWithError(why_.c_str());
        return why_.empty();
    }
    const std::string &root() const { return dir_; }

private:
    std::string dir_; // the board's root, for this run only
    std::string why_;
};

// CPU seconds of the whole process: the board's threads work for the driver too.
inline double process_cpu_seconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Wire time at the bus clocks the ratios are given for.
inline constexpr double hz_400khz = 400e3;
inline constexpr double hz_1mhz = 1e6;

// Counters of one timed loop, from the counts before it to the counts at finish():
//   allocs/op            the driver's allocations (kzalloc) per iteration
//   transfers/op         transport calls per iteration
//   wire_us_400khz/op    the time those transfers take on the wire at 400 kHz and at 1 MHz,
//   wire_us_1mhz/op      by the transport's count of bus clocks (9 a byte, start, stop, a
//                        repeated start for reads)
//   cpu_per_wire_400khz  host CPU time of the loop divided by the wire time of its traffic, a
//   cpu_per_wire_1mhz    plain fraction; left out when the loop puts nothing on the wire
// Make the meter right before the loop and finish it right after.
class meter {
public:
    meter() : a0_(host::alloc_get_stats()), t0_(host::transport_get_stats()), cpu0_(process_cpu_seconds()) {}

    void finish(benchmark::State &state) const
    {
        const double cpu = process_cpu_seconds() - cpu0_;
        const auto a1 = host::alloc_get_stats();
        const auto t1 = host::transport_get_stats();
        const double n = static_cast<double>(state.iterations());
        const double clocks = static_cast<double>(t1.clocks - t0_.clocks);
        state.counters["allocs/op"] = static_cast<double>(a1.calls - a0_.calls) / n;
        state.counters["transfers/op"] = static_cast<double>(t1.calls - t0_.calls) / n;
        state.counters["wire_us_400khz/op"] = clocks / hz_400khz * 1e6 / n;
        state.counters["wire_us_1mhz/op"] = clocks / hz_1mhz * 1e6 / n;
        if (clocks > 0)
            add_wire_ratios(state, cpu, clocks);
    }

    // cpu: host CPU seconds; clocks: the bus clocks of the same traffic.
    static void add_wire_ratios(benchmark::State &state, double cpu, double clocks)
    {
        state.counters["cpu_per_wire_400khz"] = cpu / (clocks / hz_400khz);
        state.counters["cpu_per_wire_1mhz"] = cpu / (clocks / hz_1mhz);
    }

private:
    host::alloc_stats a0_;
    host::transport_stats t0_;
    double cpu0_;
};

} // namespace pmd_bench
