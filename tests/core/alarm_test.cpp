// The PMD alarm path: the interrupt hands the event to the GPON stack, whose callback
// acknowledges the alarm on the PMD with one frame and enables the line again; nothing of it
// can be entered once the driver is gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "driver/platform/board_support.h"
#include "driver/platform/gpon_stack.h"
#include "host/context.h"
#include "host/ext_irq.h"
#include "host/gpon_stack.h"
#include "host/kernel_log.h"
#include "host/transport.h"
#include "model/pmd_model.h"
#include "tests/support/driver_fixture.h"

namespace {

using pmd_test::dbg;
using pmd_test::err;
using pmd_test::profile;

constexpr int alarm_irq = 21; // the board profile's default
constexpr uint32_t pmd_log_id = 37;

// The acknowledge: a zero word written to REG 0x838, as the transport traces it.
std::string ack_frame(int result)
{
    return "W 0 07000000083800000000 " + std::to_string(result);
}

const std::string callback_lines =
    dbg("pmd_isr_callback", "\n") + dbg("pmd_dev_i2c_op", "write client REG offset 838 in length 4 \n");
const std::string failed_ack_lines = err("pmd_dev_i2c_op", "Error in write operation to PMD\n") +
                                     err("pmd_isr_callback", " Error clearing PMD interrupt \n");

class alarm_test : public pmd_test::driver_test {
protected:
    // pmd_isr as the interrupt thread calls it: a context that must not sleep.
    int call_isr(int irq, unsigned long param)
    {
        auto *isr = symbol<int(int, unsigned long)>("pmd_isr");
        host::atomic_context_scope in_irq(host::context::interrupt);
        return isr(irq, param);
    }
    int call_callback() { return symbol<int()>("pmd_isr_callback")(); }
    // Makes the next transport call fail, or answer one byte short.
    static void fault_next_transfer(bool short_answer)
    {
        const uint64_t next = host::transport_get_stats().calls + 1;
        if (short_answer)
            host::transport_short_call(next);
        else
            host::transport_fail_call(next);
    }
};

TEST_F(alarm_test, IsrForwardsToTheGponStackOnlyOnAGponBoard)
{
    struct board_case {
        const char *gpon_board_type;
        bool forwarded;
    };
    for (const board_case c : {board_case{"gpon_board_type=0", false}, board_case{"gpon_board_type=1", true},
                               board_case{"gpon_board_type=2", false}}) {
        SCOPED_TRACE(c.gpon_board_type);
        boot(profile({c.gpon_board_type}));
        const std::string boot_log = log_text();
        host::board_calls_clear();

        host::board_raise_alarm();
        EXPECT_EQ(host::irq_deliveries(alarm_irq), 1u);
        EXPECT_EQ(host::gpon_wrapper_calls(), c.forwarded ? 1u : 0u);
        EXPECT_EQ(host::gpon_callback_runs(), c.forwarded ? 1u : 0u);
        if (c.forwarded) {
            EXPECT_EQ(host::gpon_last_wrapper_args().irq, alarm_irq);
            EXPECT_EQ(host::gpon_last_wrapper_args().param, 0u);
            EXPECT_EQ(trace_since_boot(), std::vector<std::string>{ack_frame(10)});
            EXPECT_EQ(log_text(), boot_log + callback_lines);
            EXPECT_FALSE(host::board_pmd().alarm_asserted());
            EXPECT_TRUE(host::irq_enabled(alarm_irq));
        } else {
            // Nobody acknowledges or re-enables: the alarm stays up behind the masked line.
            EXPECT_EQ(trace_since_boot(), std::vector<std::string>{});
            EXPECT_EQ(log_text(), boot_log);
            EXPECT_EQ(host::board_calls(), std::vector<std::string>{});
            EXPECT_TRUE(host::board_pmd().alarm_asserted());
            EXPECT_FALSE(host::irq_enabled(alarm_irq));
        }

        // Called directly, the handler answers 1 either way and forwards its own arguments.
        EXPECT_EQ(call_isr(alarm_irq + 1, 0x5A5Au), 1);
        host::board_quiesce();
        EXPECT_EQ(host::gpon_wrapper_calls(), c.forwarded ? 2u : 0u);
        EXPECT_EQ(host::gpon_callback_runs(), c.forwarded ? 2u : 0u);
        if (c.forwarded) {
            EXPECT_EQ(host::gpon_last_wrapper_args().irq, alarm_irq + 1);
            EXPECT_EQ(host::gpon_last_wrapper_args().param, 0x5A5Au);
        }
    }
}

TEST_F(alarm_test, CallbackAcknowledgesWithOneFrameThenEnablesTheLine)
{
    boot();
    std::string expected_log = log_text();
    std::vector<std::string> expected_trace;
    std::vector<std::string> expected_calls;
    host::board_calls_clear();

    // The second alarm shows that the first callback really turned the line on again.
    for (uint64_t alarm = 1; alarm <= 2; alarm++) {
        SCOPED_TRACE("alarm " + std::to_string(alarm));
        host::board_raise_alarm();
        expected_log += callback_lines;
        expected_trace.push_back(ack_frame(10));
        expected_calls.push_back("ext_irq_enable(21,1)");
        EXPECT_EQ(log_text(), expected_log);
        EXPECT_EQ(trace_since_boot(), expected_trace);
        EXPECT_EQ(host::board_calls(), expected_calls);
        EXPECT_FALSE(host::board_pmd().alarm_asserted());
        EXPECT_EQ(host::board_pmd().reg_writes(0x838), alarm);
        EXPECT_TRUE(host::irq_enabled(alarm_irq));
        // An enable before the acknowledge would have met the line still asserted and
        // delivered the alarm twice.
        EXPECT_EQ(host::irq_deliveries(alarm_irq), alarm);
        EXPECT_EQ(host::gpon_callback_runs(), alarm);
    }
}

TEST_F(alarm_test, FailedAcknowledgeIsLoggedAndTheLineEnabledAllTheSame)
{
    struct fault_case {
        const char *name;
        bool short_answer;
        // A failed call never reached the PMD, so its alarm is still up when the line comes
        // back on and is delivered again; a short answer did reach it.
        std::vector<std::string> frames;
    };
    const fault_case cases[] = {
        {"transfer fails", false, {ack_frame(-1), ack_frame(10)}},
        {"transfer answers one byte short", true, {ack_frame(9)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        boot();
        const std::string boot_log = log_text();
        host::board_calls_clear();
        fault_next_transfer(c.short_answer);

        host::board_raise_alarm();
        const uint64_t rounds = c.frames.size();
        EXPECT_EQ(trace_since_boot(), c.frames);
        EXPECT_EQ(log_text(), boot_log + callback_lines + failed_ack_lines + (rounds == 2 ? callback_lines : ""));
        EXPECT_EQ(host::board_calls(), std::vector<std::string>(rounds, "ext_irq_enable(21,1)"));
        EXPECT_EQ(host::irq_deliveries(alarm_irq), rounds);
        EXPECT_EQ(host::gpon_callback_runs(), rounds);
        EXPECT_FALSE(host::board_pmd().alarm_asserted());
        EXPECT_TRUE(host::irq_enabled(alarm_irq));

        // Called directly with the acknowledge failing again, the callback still answers 1 and
        // enables the line; both lines are error lines, kept when debug lines are off.
        host::log_facility_set_level(pmd_log_id, host::log_level_error);
        const std::string before = log_text();
        std::vector<std::string> frames = trace_since_boot();
        host::board_calls_clear();
        fault_next_transfer(c.short_answer);
        EXPECT_EQ(call_callback(), 1);
        frames.push_back(ack_frame(c.short_answer ? 9 : -1));
        EXPECT_EQ(trace_since_boot(), frames);
        EXPECT_EQ(log_text(), before + failed_ack_lines);
        EXPECT_EQ(host::board_calls(), std::vector<std::string>{"ext_irq_enable(21,1)"});
    }
}

TEST_F(alarm_test, CallbackOnABoardWithoutAlarmLineAcknowledgesAndEnablesNothing)
{
    boot(profile({"alarm_irq=none"}));
    const std::string boot_log = log_text();
    host::board_calls_clear();

    ASSERT_EQ(host::gpon_run_callback_now(), 0);
    EXPECT_EQ(call_callback(), 1);
    EXPECT_EQ(trace_since_boot(), (std::vector<std::string>{ack_frame(10), ack_frame(10)}));
    EXPECT_EQ(log_text(), boot_log + callback_lines + callback_lines);
    EXPECT_EQ(host::board_calls(), std::vector<std::string>{});
}

TEST_F(alarm_test, AlarmPendingAtLoadIsTakenOnceTheLineIsConnected)
{
    // Without a reset line the PMD runs from power-up and can raise its alarm before the driver
    // is there; behind a reset line it is held in reset until load, and an alarm is lost.
    start_board(profile({"reset_gpio=0x8017"}));
    host::board_pmd().raise_alarm();
    ASSERT_TRUE(load().loaded);
    host::board_quiesce();
    EXPECT_FALSE(host::board_pmd().alarm_asserted());
    EXPECT_EQ(host::irq_deliveries(alarm_irq), 0u);
    unload();

    start_board(profile({"reset_gpio=none"}));
    host::board_pmd().raise_alarm();
    ASSERT_TRUE(load().loaded);
    host::board_quiesce();

    // The acknowledge may fall between the transfers of the bring-up; it is there once.
    const auto frames = trace();
    EXPECT_EQ(std::count(frames.begin(), frames.end(), ack_frame(10)), 1);
    EXPECT_EQ(host::irq_deliveries(alarm_irq), 1u);
    EXPECT_EQ(host::gpon_callback_runs(), 1u);
    EXPECT_FALSE(host::board_pmd().alarm_asserted());
    EXPECT_TRUE(host::irq_enabled(alarm_irq));
}

// An unload while the callback is inside its acknowledge, which the wire holds: the exit waits
// until the callback has returned, so the callback's enable of the line comes before the exit's
// disable, and nothing the callback allocated is counted against the unload.
TEST_F(alarm_test, AnUnloadWaitsForTheCallbackInsideItsAcknowledge)
{
    boot();
    const std::string boot_log = log_text();
    const std::string exit_line = dbg("pmd_dev_exit", "\n");
    host::board_calls_clear();
    pmd_test::held_transfer held(host::transport_get_stats().calls + 1);
    host::board_pmd().raise_alarm();
    held.wait_until_held();

    auto unloaded = std::async(std::launch::async, [] { return host::rmmod(); });
    // Time enough for an exit that did not wait to have begun.
    for (int i = 0; i < 30 && log_text().find(exit_line) == std::string::npos; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool exit_ran_beside_the_callback = log_text().find(exit_line) != std::string::npos;
    held.release();
    EXPECT_EQ(unloaded.get(), 0);

    EXPECT_FALSE(exit_ran_beside_the_callback);
    EXPECT_EQ(log_text().substr(0, boot_log.size() + callback_lines.size() + exit_line.size()),
              boot_log + callback_lines + exit_line);
    const auto calls = host::board_calls();
    const auto enable = std::find(calls.begin(), calls.end(), "ext_irq_enable(21,1)");
    const auto disable = std::find(calls.begin(), calls.end(), "ext_irq_enable(21,0)");
    EXPECT_TRUE(enable < disable && disable != calls.end()) << testing::PrintToString(calls);
    EXPECT_EQ(trace_since_boot(), std::vector<std::string>{ack_frame(10)});
    EXPECT_EQ(host::module_leftovers(), std::vector<std::string>{});
}

TEST_F(alarm_test, NothingOfTheAlarmPathIsEnteredOnceTheDriverIsGone)
{
    struct gone_case {
        const char *name;
        host::board_profile board;
        bool loads;
    };
    const gone_case cases[] = {
        {"after rmmod", profile({}), true},
        {"after a load failed at the control device", profile({"chrdev_239_taken=1"}), false},
        {"after a load failed at the worker thread", profile({"thread_create_fails=1"}), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        start_board(c.board);
        ASSERT_EQ(load().loaded, c.loads);
        if (c.loads)
            unload();
        ASSERT_FALSE(host::module_loaded());
        const auto frames = trace();
        const std::string log = log_text();
        const uint64_t deliveries = host::irq_deliveries(alarm_irq);
        const uint64_t wrapper_calls = host::gpon_wrapper_calls();

        EXPECT_FALSE(host::gpon_callback_assigned());
        EXPECT_FALSE(host::irq_connected(alarm_irq));
        // The alarm comes up, another party turns the line on and calls the stack's wrapper as
        // an interrupt would: neither the handler nor the callback runs.
        host::board_raise_alarm();
        ext_irq_enable(alarm_irq, 1);
        _pmd_gpon_isr_wrapper(alarm_irq, 0);
        host::board_quiesce();
        EXPECT_EQ(host::gpon_run_callback_now(), -1);

        EXPECT_EQ(host::irq_deliveries(alarm_irq), deliveries);
        EXPECT_EQ(host::gpon_wrapper_calls(), wrapper_calls + 1);
        EXPECT_EQ(host::gpon_callback_runs(), 0u);
        EXPECT_EQ(trace(), frames);
        EXPECT_EQ(log_text(), log);
        EXPECT_TRUE(host::board_pmd().alarm_asserted());
    }
}

} // namespace
