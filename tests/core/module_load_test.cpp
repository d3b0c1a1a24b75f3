// Module load and unload: what a load sets up on the board and in the kernel, what each failure
// writes and undoes, and that every load starts from a freshly loaded module.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "driver/platform/datapath.h"
#include "driver/platform/kernel_errno.h"
#include "driver/platform/kernel_timer.h"
#include "host/alloc.h"
#include "host/board.h"
#include "host/chrdev.h"
#include "host/clock.h"
#include "host/datapath.h"
#include "host/ext_irq.h"
#include "host/files.h"
#include "host/gpon_stack.h"
#include "host/kernel_log.h"
#include "host/kthread.h"
#include "host/module_loader.h"
#include "model/pmd_model.h"
#include "tests/support/bringup.h"
#include "tests/support/driver_fixture.h"

namespace {

using namespace pmd_test;

using i2c_op_fn = int(uint8_t client, uint16_t offset, void *buf, uint16_t len, int is_read);
using strings = std::vector<std::string>;

const char *const optics_query_failed =
    "PMD board profile not configured and optics type cannot be determined.\n";
const char *const no_pmd = "Board not populated with PMD \n";

const std::string connect_line = dbg("pmd_int_connect", "\n");
const std::string rstn_line = dbg("set_rstn", "rstn gpio set to inactive \n");
const std::string exit_line = dbg("pmd_dev_exit", "\n");
const std::string thread_stop_line = err("pmd_periodic_thread", "kthread_should_stop detected on pmd_dev\n");
const std::string read_failed_line = err("pmd_dev_i2c_op", "Error in read operation to PMD\n");
const std::string write_failed_line = err("pmd_dev_i2c_op", "Error in write operation to PMD\n");

// A default load with the test firmware on a board that has no calibration file yet.
const std::string fs_lines = regfile_load_lines(false);
const std::string bring_up_lines = load_lines(test_firmware());
const strings bring_up = bring_up_frames(test_firmware());
// The transfer lines of REG frames, as the driver logs each before it goes out.
std::string lines_of(const strings &frames)
{
    std::string lines;
    for (const auto &f : frames)
        lines += transfer_line(f[0] == 'R', "REG", static_cast<unsigned>(std::stoul(f.substr(12, 4), nullptr, 16)), 4);
    return lines;
}

std::string repeated(const std::string &text, size_t n)
{
    std::string out;
    for (size_t i = 0; i < n; i++)
        out += text;
    return out;
}

// The frames of a load that stops after its first n transfers, and what the n+1-th showed.
strings first_frames(size_t n, const std::vector<std::string> &more = {})
{
    return joined(strings(bring_up.begin(), bring_up.begin() + static_cast<long>(n)), more);
}

const strings full_load_calls = {
    "board_get_gpon_optics_type",
    "ext_irq_connect(21,0)",
    "gpio_set_dir(23,1)",
    "board_set_gpio_state(0x8017,0)",
};

class ModuleLoad : public driver_test {
protected:
    // The kernel objects a loaded driver owns, gone or not.
    void expect_nothing_left(const char *when)
    {
        SCOPED_TRACE(when);
        EXPECT_FALSE(host::module_loaded());
        EXPECT_FALSE(host::chrdev_registered(239, 0, 256));
        EXPECT_EQ(host::clock_pending_timers(), 0u);
        EXPECT_EQ(host::kthreads_alive(), 0u);
        EXPECT_EQ(host::datapath_references(), 0);
        EXPECT_EQ(host::module_leftovers(), strings{});
    }
};

TEST_F(ModuleLoad, LoadBringsTheDriverUpAndUnloadTakesItDown)
{
    start_board();
    EXPECT_TRUE(host::pmd_in_reset());
    const uint64_t allocated_before = host::alloc_get_stats().outstanding;

    const auto result = load();
    ASSERT_TRUE(result.loaded) << result.init_result;
    EXPECT_EQ(host::module_description(), "Pmd Device driver");
    // Steps 1 to 13 in order: calibration file, interrupt, reset line, PLL, firmware, CPU.
    EXPECT_EQ(log_text(), bring_up_lines);
    EXPECT_EQ(host::board_calls(), full_load_calls);
    EXPECT_EQ(trace(), bring_up);
    EXPECT_TRUE(host::board_pmd().cpu_running());
    EXPECT_TRUE(host::board_pmd().firmware_running());
    EXPECT_EQ(host::board_pmd().memory(1, 0, 8), test_firmware());
    EXPECT_EQ(read_file("/data/pmd_reg"), std::vector<uint8_t>(284, 0));
    // The calibration image is the one allocation the load keeps.
    EXPECT_EQ(host::alloc_get_stats().outstanding, allocated_before + 1);

    EXPECT_FALSE(host::pmd_in_reset());
    EXPECT_EQ(host::board_gpio_state(23), 0);
    EXPECT_TRUE(host::gpon_callback_assigned());
    EXPECT_TRUE(host::irq_connected(21));
    EXPECT_TRUE(host::irq_enabled(21));
    EXPECT_TRUE(host::chrdev_registered(239, 0, 256));
    EXPECT_EQ(host::chrdev_owner_name(239, 0), "laser_dev");
    EXPECT_EQ(host::chrdev_owner_name(239, 255), "laser_dev");
    EXPECT_EQ(host::clock_pending_timers(), 1u);
    ASSERT_EQ(host::kthreads_alive(), 1u);
    EXPECT_EQ(host::kthread_name(*symbol<task_struct *>("pmd_timer_thread")), "pmd_thread");
    EXPECT_EQ(host::datapath_references(), 0);

    // The worker waits with its flag at 0; a stop request alone ends it.
    unload();
    EXPECT_EQ(log_text(), bring_up_lines + exit_line + thread_stop_line);
    EXPECT_EQ(host::board_calls(), joined(full_load_calls, {"ext_irq_enable(21,0)"}));
    EXPECT_EQ(trace(), bring_up);
    EXPECT_FALSE(host::irq_enabled(21));
    EXPECT_EQ(host::alloc_get_stats().outstanding, allocated_before);
    // Unload leaves the PMD alone.
    EXPECT_FALSE(host::pmd_in_reset());
    EXPECT_TRUE(host::board_pmd().cpu_running());
    expect_nothing_left("after unload");
}

// Every way a load can fail or go on short-handed. A row that loads is then unloaded, and what
// the unload adds is checked too. The transfer numbers are those of a default bring-up: 36 for
// the PLL, 2 for the test firmware's one chunk, then the CPU's reset register read and written.
TEST_F(ModuleLoad, FailuresWriteTheirLinesAndUndoWhatWasDone)
{
    struct failure_case {
        const char *name;
        std::vector<const char *> profile;
        std::function<void(ModuleLoad &)> prepare; // after the board's start, before the load
        int init_result;
        std::string lines;
        strings calls;
        strings frames;
        std::string chrdev_239_owner; // after the load
        bool pmd_in_reset;            // after the load
        bool cpu_running;             // after the load
        std::string unload_lines;     // rows that load
        strings unload_calls;
    };
    const auto no_prepare = [](ModuleLoad &) {};
    const strings fs_failed_calls = {"board_get_gpon_optics_type", "ext_irq_enable(21,0)"};
    const strings failed_calls = joined(full_load_calls, {"ext_irq_enable(21,0)"});
    const std::string up_to_pll = fs_lines + connect_line + rstn_line;
    const std::string up_to_download = up_to_pll + pll_lines();
    const std::string up_to_cpu = up_to_download + download_lines(test_firmware());
    const std::string cpu_read = transfer_line(true, "REG", 0x288, 4);
    const std::string cpu_write = transfer_line(false, "REG", 0x288, 4);
    const std::string monitor_lines = lines_of(first_frames(5));

    const std::vector<failure_case> cases = {
        {"optics query fails", {"optics_query_fails=1"}, no_prepare, -1, optics_query_failed,
         {"board_get_gpon_optics_type"}, {}, "", true, false, "", {}},
        {"optics type 0", {"optics_type=0"}, no_prepare, -1, no_pmd, {"board_get_gpon_optics_type"}, {}, "", true,
         false, "", {}},
        {"optics type 1", {"optics_type=1"}, no_prepare, -1, no_pmd, {"board_get_gpon_optics_type"}, {}, "", true,
         false, "", {}},
        {"optics type 3", {"optics_type=3"}, no_prepare, -1, no_pmd, {"board_get_gpon_optics_type"}, {}, "", true,
         false, "", {}},
        // The calibration file cannot be made: its replacement cannot be created.
        {"calibration file cannot be made",
         {},
         [](ModuleLoad &) { host::kfile_fail_nth(host::file_op::open, 2, EACCES); },
         -1,
         fs_lines + dbg("pmd_dev_file_op", "Failed to open REG file\n") + exit_line,
         fs_failed_calls,
         {},
         "",
         true,
         false,
         "",
         {}},
        {"calibration image cannot be allocated", {"fail_alloc=1"}, no_prepare, -1,
         dbg("fs_init", "PMD block LD_LIA offset 0 \n") + dbg("fs_init", "PMD block CRT offset f0 \n") +
             dbg("fs_init", "Reg file size 284 \n") + err("fs_init", "Reg file allocation failed \n") + exit_line,
         fs_failed_calls, {}, "", true, false, "", {}},
        // The PMD stays in reset: the reset line comes after the interrupt.
        {"alarm line held by another driver", {"alarm_irq_taken=1"}, no_prepare, -16, fs_lines + connect_line + exit_line,
         {"board_get_gpon_optics_type", "ext_irq_connect(21,0)", "ext_irq_enable(21,0)"}, {}, "", true, false, "",
         {}},
        {"no alarm interrupt", {"alarm_irq=none"}, no_prepare, 0, bring_up_lines,
         {"board_get_gpon_optics_type", "gpio_set_dir(23,1)", "board_set_gpio_state(0x8017,0)"}, bring_up,
         "laser_dev", false, true, exit_line + thread_stop_line, {}},
        // Without a reset line the PMD was never held in reset.
        {"no reset line", {"reset_gpio=none"}, no_prepare, 0,
         fs_lines + connect_line + err("set_rstn", "Fail to set rstn gpio to inactive \n") + pll_lines() +
             download_lines(test_firmware()) + cpu_release_lines(),
         {"board_get_gpon_optics_type", "ext_irq_connect(21,0)"}, bring_up, "laser_dev", false, true,
         exit_line + thread_stop_line, {"ext_irq_enable(21,0)"}},
        // The reference clock fails: no PLL register is touched, the PMD is left as it was.
        {"reference clock below 10", {"refclk_result=9"}, no_prepare, -1,
         up_to_pll + monitor_lines + err("ld_pll_init", "pll error: External reference clock frequency failure") +
             exit_line,
         failed_calls, first_frames(4, {"R 0 0701000002a4 4 4 00000009"}), "", false, false, "", {}},
        // 1023 polls of LD_PLL_STATUS, all unlocked; nothing after them.
        {"PLL never locks", {"pll_lock_after=0"}, no_prepare, -1,
         up_to_pll + lines_of(first_frames(24)) + repeated(transfer_line(true, "REG", 0x668, 4), 1023) +
             err("ld_pll_init", "PLL lock has failed") + exit_line,
         failed_calls, joined(first_frames(24), strings(1023, "R 0 070100000668 4 4 00000000")), "", false, false, "",
         {}},
        {"firmware image missing", {}, [](ModuleLoad &t) { t.remove_file("/etc/pmd_fw_img.bin"); }, -1,
         up_to_download + dbg("pmd_get_file_len", "Fail to open pmd_sw_img \n") + exit_line, failed_calls,
         first_frames(36), "", false, false, "", {}},
        // The CPU's reset register cannot be read: nothing is written, and the CPU stays in reset.
        // A refused read leaves the frame's header bytes in the caller's buffer.
        {"CPU reset read fails", {"fail_transfer=39"}, no_prepare, -1, up_to_cpu + cpu_read + read_failed_line + exit_line,
         failed_calls, first_frames(38, {"R 0 070100000288 4 -1 07010000"}), "", false, false, "", {}},
        {"CPU reset read comes back short", {"short_transfer=39"}, no_prepare, -1,
         up_to_cpu + cpu_read + read_failed_line + exit_line, failed_calls,
         first_frames(38, {"R 0 070100000288 4 3 00000000"}), "", false, false, "", {}},
        {"CPU reset write fails", {"fail_transfer=40"}, no_prepare, -1,
         up_to_cpu + cpu_read + cpu_write + write_failed_line + exit_line, failed_calls,
         first_frames(39, {"W 0 0700000002880000002c -1"}), "", false, false, "", {}},
        // The other holder's region is left registered; the PMD stays out of reset.
        {"major 239 taken", {"chrdev_239_taken=1"}, no_prepare, -16, bring_up_lines + exit_line, failed_calls,
         bring_up, "other_dev", false, true, "", {}},
        {"thread creation fails", {"thread_create_fails=1"}, no_prepare, -1,
         bring_up_lines + err("pmd_thread_init", " Timer thread creation failed \n") + exit_line, failed_calls, bring_up,
         "", false, true, "", {}},
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        start_board(profile(c.profile));
        remove_file("/data/pmd_reg");
        c.prepare(*this);
        const uint64_t allocated_before = host::alloc_get_stats().outstanding;
        const auto result = load();
        EXPECT_EQ(result.init_result, c.init_result);
        EXPECT_EQ(result.loaded, c.init_result == 0);
        EXPECT_EQ(log_text(), c.lines);
        EXPECT_EQ(trace(), c.frames);
        EXPECT_EQ(host::board_calls(), c.calls);
        EXPECT_EQ(host::chrdev_owner_name(239, 0), c.chrdev_239_owner);
        EXPECT_EQ(host::pmd_in_reset(), c.pmd_in_reset);
        EXPECT_EQ(host::board_pmd().cpu_running(), c.cpu_running);
        if (c.chrdev_239_owner == "other_dev") {
            EXPECT_TRUE(host::chrdev_registered(239, 0, 256));
        }
        // The board-check lines bypass the log convention: plain printk at kernel level 3.
        for (const auto &call : host::printk_calls())
            EXPECT_EQ(call.level, call.text[0] == '\033' ? host::default_message_loglevel : 3) << call.text;

        if (result.loaded) {
            EXPECT_EQ(host::clock_pending_timers(), 1u);
            EXPECT_EQ(host::kthreads_alive(), 1u);
            unload();
            EXPECT_EQ(log_text(), c.lines + c.unload_lines);
            EXPECT_EQ(host::board_calls(), joined(c.calls, c.unload_calls));
            EXPECT_EQ(host::chrdev_owner_name(239, 0), "");
        }
        // A failed load withdraws nothing the unwind should have: no leftovers, the image freed.
        EXPECT_FALSE(host::module_loaded());
        EXPECT_EQ(host::clock_pending_timers(), 0u);
        EXPECT_EQ(host::kthreads_alive(), 0u);
        EXPECT_EQ(host::datapath_references(), 0);
        EXPECT_EQ(host::alloc_get_stats().outstanding, allocated_before);
        EXPECT_EQ(host::module_leftovers(), strings{});
    }
}

TEST_F(ModuleLoad, GponBoardTypeIsWordZeroOfTheSystemAttributeEqualToOne)
{
    // 0x01000000 and 0x100 put the 1 in another byte: the word is read in host order.
    const std::vector<std::pair<const char *, int32_t>> cases = {
        {"gpon_board_type=1", 1},          {"gpon_board_type=0", 0},
        {"gpon_board_type=2", 0},          {"gpon_board_type=0x01000000", 0},
        {"gpon_board_type=0x100", 0},      {"gpon_board_type=0xFFFFFFFF", 0},
    };
    for (const auto &[assignment, flag] : cases) {
        SCOPED_TRACE(assignment);
        boot(profile({assignment}));
        EXPECT_EQ(*symbol<int32_t>("gpon_board_type"), flag);
        // The reference taken on the system object is released within the load.
        EXPECT_EQ(host::datapath_references(), 0);
        unload();
    }
}

TEST_F(ModuleLoad, MissingSystemObjectGivesFlagZeroAndReleasesNothing)
{
    start_board(profile({"gpon_board_type=1"}));
    // Another user of the data path holds a reference; the driver must not drop it.
    tolva_object *held = nullptr;
    ASSERT_EQ(tolva_system_get(&held), 0);
    host::datapath_set_missing(true);

    ASSERT_TRUE(load().loaded);
    EXPECT_EQ(*symbol<int32_t>("gpon_board_type"), 0);
    EXPECT_EQ(host::datapath_references(), 1);
    EXPECT_EQ(log_text(), bring_up_lines);
    unload();
    EXPECT_EQ(host::datapath_references(), 1);
    EXPECT_EQ(mirex_put(held), 0);
}

// Module-wide state at the start of a load, read at the load's first line.
struct module_state {
    int32_t gpon_board_type = -1;
    bool timer_set_up = true;
    task_struct *thread = nullptr;
    bool seen = false;
};

TEST_F(ModuleLoad, EveryLoadStartsFromFreshModuleState)
{
    for (int round = 0; round < 4; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        module_state state;
        auto peek = [&](const std::string &) {
            if (state.seen)
                return;
            state.seen = true;
            state.gpon_board_type = *symbol<int32_t>("gpon_board_type");
            state.timer_set_up = symbol<timer_list>("periodic_timer")->function != nullptr;
            state.thread = *symbol<task_struct *>("pmd_timer_thread");
        };

        // A full load, looked at from its first line (after the board type, before the timer and
        // the thread), then left with a value of our own in the board type.
        start_board();
        host::log_set_mirror(peek);
        ASSERT_TRUE(load().loaded);
        EXPECT_TRUE(state.seen);
        EXPECT_EQ(state.gpon_board_type, 1);
        EXPECT_FALSE(state.timer_set_up);
        EXPECT_EQ(state.thread, nullptr);
        *symbol<int32_t>("gpon_board_type") = 0x5a5a5a5a;
        unload();
        EXPECT_EQ(host::module_leftovers(), strings{});

        // A load stopped by the board check writes its line before it sets anything: what it
        // sees is the module as the loader gives it.
        state = {};
        start_board(profile({"optics_type=0"}));
        host::log_set_mirror(peek);
        EXPECT_EQ(load().init_result, -1);
        EXPECT_TRUE(state.seen);
        EXPECT_EQ(state.gpon_board_type, 0);
        EXPECT_FALSE(state.timer_set_up);
        EXPECT_EQ(state.thread, nullptr);
        EXPECT_EQ(host::module_leftovers(), strings{});
        host::log_set_mirror(nullptr);
    }
}

// The board's nth allocation is the nth the loaded driver makes, counted from the load: past
// the load's own it is a transfer's frame, which fails without a line and reaches no bus.
TEST_F(ModuleLoad, FailAllocHitsTheNthAllocationAfterLoad)
{
    boot();
    const uint64_t load_allocations = host::alloc_get_stats().calls;
    unload();
    for (uint64_t n = 1; n <= 3; n++) {
        SCOPED_TRACE("fail_alloc=" + std::to_string(load_allocations + n));
        boot(profile({("fail_alloc=" + std::to_string(load_allocations + n)).c_str()}));
        ASSERT_FALSE(HasFatalFailure());
        const size_t seen = trace().size();
        const uint64_t kept = host::alloc_get_stats().outstanding;
        i2c_op_fn *i2c_op = symbol<i2c_op_fn>("pmd_dev_i2c_op");
        host::log_clear();

        strings expected_trace;
        std::string expected_log;
        for (uint64_t k = 1; k <= 3; k++) {
            uint8_t word[4] = {0xA, 0xB, 0xC, static_cast<uint8_t>(k)};
            const uint16_t offset = static_cast<uint16_t>(0x10 * k);
            EXPECT_EQ(i2c_op(0, offset, word, 4, 0), k == n ? -1 : 0) << "transfer " << k;
            char line[64];
            std::snprintf(line, sizeof line, "write client REG offset %x in length 4 \n", offset);
            expected_log += dbg("pmd_dev_i2c_op", line);
            if (k != n) {
                std::snprintf(line, sizeof line, "W 0 07000000%04x0a0b0c%02x 10", offset, static_cast<unsigned>(k));
                expected_trace.push_back(line);
            }
        }
        const strings bus = trace();
        EXPECT_EQ(strings(bus.begin() + static_cast<std::ptrdiff_t>(seen), bus.end()), expected_trace);
        EXPECT_EQ(log_text(), expected_log);
        const auto stats = host::alloc_get_stats();
        EXPECT_EQ(stats.calls, load_allocations + 3);
        EXPECT_EQ(stats.outstanding, kept);
        unload();
    }
}

} // namespace
