// Module load and unload: what a load sets up on the board and in the kernel, what each failure
// writes and undoes, and that every load starts from a freshly loaded module.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/platform/datapath.h"
#include "driver/platform/kernel_timer.h"
#include "host/alloc.h"
#include "host/board.h"
#include "host/chrdev.h"
#include "host/clock.h"
#include "host/datapath.h"
#include "host/ext_irq.h"
#include "host/gpon_stack.h"
#include "host/kernel_log.h"
#include "host/kthread.h"
#include "host/module_loader.h"
#include "model/pmd_model.h"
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
// The PMD's CPU leaves reset: CRT DIGITAL_BLOCK_RESET_CONFIG read, CFG_CPU_RST (bit 1) cleared,
// written back. The chip powers it on at 0x7F.
const std::string cpu_release_lines = transfer_line(true, "REG", 0x288, 4) + transfer_line(false, "REG", 0x288, 4);
const strings cpu_release_frames = {"R 0 070100000288 4 4 0000007f", "W 0 0700000002880000007d 10"};
const std::string read_failed_line = err("pmd_dev_i2c_op", "Error in read operation to PMD\n");
const std::string write_failed_line = err("pmd_dev_i2c_op", "Error in write operation to PMD\n");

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

    const auto result = load();
    ASSERT_TRUE(result.loaded) << result.init_result;
    EXPECT_EQ(host::module_description(), "Pmd Device driver");
    EXPECT_EQ(log_text(), connect_line + rstn_line + cpu_release_lines);
    EXPECT_EQ(host::board_calls(), full_load_calls);
    EXPECT_EQ(trace(), cpu_release_frames);
    EXPECT_TRUE(host::board_pmd().cpu_running());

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
    EXPECT_EQ(log_text(), connect_line + rstn_line + cpu_release_lines + exit_line + thread_stop_line);
    EXPECT_EQ(host::board_calls(), joined(full_load_calls, {"ext_irq_enable(21,0)"}));
    EXPECT_EQ(trace(), cpu_release_frames);
    EXPECT_FALSE(host::irq_enabled(21));
    // Unload leaves the PMD alone.
    EXPECT_FALSE(host::pmd_in_reset());
    EXPECT_TRUE(host::board_pmd().cpu_running());
    expect_nothing_left("after unload");
}

// Every way a load can fail or go on short-handed at this stage. A row that loads is then
// unloaded, and what the unload adds is checked too.
TEST_F(ModuleLoad, FailuresWriteTheirLinesAndUndoWhatWasDone)
{
    struct failure_case {
        const char *name;
        std::vector<const char *> profile;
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
    const std::vector<failure_case> cases = {
        {"optics query fails", {"optics_query_fails=1"}, -1, optics_query_failed,
         {"board_get_gpon_optics_type"}, {}, "", true, false, "", {}},
        {"optics type 0", {"optics_type=0"}, -1, no_pmd, {"board_get_gpon_optics_type"}, {}, "", true, false, "", {}},
        {"optics type 1", {"optics_type=1"}, -1, no_pmd, {"board_get_gpon_optics_type"}, {}, "", true, false, "", {}},
        {"optics type 3", {"optics_type=3"}, -1, no_pmd, {"board_get_gpon_optics_type"}, {}, "", true, false, "", {}},
        // The PMD stays in reset: the reset line comes after the interrupt.
        {"alarm line held by another driver", {"alarm_irq_taken=1"}, -16, connect_line + exit_line,
         {"board_get_gpon_optics_type", "ext_irq_connect(21,0)", "ext_irq_enable(21,0)"}, {}, "", true, false, "",
         {}},
        {"no alarm interrupt", {"alarm_irq=none"}, 0, connect_line + rstn_line + cpu_release_lines,
         {"board_get_gpon_optics_type", "gpio_set_dir(23,1)", "board_set_gpio_state(0x8017,0)"},
         cpu_release_frames, "laser_dev", false, true, exit_line + thread_stop_line, {}},
        // Without a reset line the PMD was never held in reset.
        {"no reset line", {"reset_gpio=none"}, 0,
         connect_line + err("set_rstn", "Fail to set rstn gpio to inactive \n") + cpu_release_lines,
         {"board_get_gpon_optics_type", "ext_irq_connect(21,0)"}, cpu_release_frames, "laser_dev", false, true,
         exit_line + thread_stop_line, {"ext_irq_enable(21,0)"}},
        // The CPU's reset register cannot be read: nothing is written, and the CPU stays in reset.
        // A refused read leaves the frame's header bytes in the caller's buffer.
        {"CPU reset read fails", {"fail_transfer=1"}, -1,
         connect_line + rstn_line + transfer_line(true, "REG", 0x288, 4) + read_failed_line + exit_line,
         joined(full_load_calls, {"ext_irq_enable(21,0)"}), {"R 0 070100000288 4 -1 07010000"}, "", false, false,
         "", {}},
        {"CPU reset read comes back short", {"short_transfer=1"}, -1,
         connect_line + rstn_line + transfer_line(true, "REG", 0x288, 4) + read_failed_line + exit_line,
         joined(full_load_calls, {"ext_irq_enable(21,0)"}), {"R 0 070100000288 4 3 00000000"}, "", false, false,
         "", {}},
        {"CPU reset write fails", {"fail_transfer=2"}, -1,
         connect_line + rstn_line + cpu_release_lines + write_failed_line + exit_line,
         joined(full_load_calls, {"ext_irq_enable(21,0)"}),
         {"R 0 070100000288 4 4 0000007f", "W 0 0700000002880000007d -1"}, "", false, false, "", {}},
        // The other holder's region is left registered; the PMD stays out of reset.
        {"major 239 taken", {"chrdev_239_taken=1"}, -16, connect_line + rstn_line + cpu_release_lines + exit_line,
         joined(full_load_calls, {"ext_irq_enable(21,0)"}), cpu_release_frames, "other_dev", false, true, "", {}},
        {"thread creation fails", {"thread_create_fails=1"}, -1,
         connect_line + rstn_line + cpu_release_lines + err("pmd_thread_init", " Timer thread creation failed \n") +
             exit_line,
         joined(full_load_calls, {"ext_irq_enable(21,0)"}), cpu_release_frames, "", false, true, "", {}},
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        start_board(profile(c.profile));
        const auto result = load();
        EXPECT_EQ(result.init_result, c.init_result);
        EXPECT_EQ(result.loaded, c.init_result == 0);
        EXPECT_EQ(log_text(), c.lines);
        EXPECT_EQ(host::board_calls(), c.calls);
        EXPECT_EQ(trace(), c.frames);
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
        // A failed load withdraws nothing the unwind should have: no leftovers.
        EXPECT_FALSE(host::module_loaded());
        EXPECT_EQ(host::clock_pending_timers(), 0u);
        EXPECT_EQ(host::kthreads_alive(), 0u);
        EXPECT_EQ(host::datapath_references(), 0);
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
    EXPECT_EQ(log_text(), connect_line + rstn_line + cpu_release_lines);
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
        EXPECT_EQ(stats.outstanding, 0u);
        unload();
    }
}

} // namespace
