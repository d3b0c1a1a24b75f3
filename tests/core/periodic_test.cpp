// The 60-second heartbeat on the virtual clock: the timer re-arms from its own run and wakes
// pmd_thread, whose cycle only clears the wake flag; unload ends both for good.
//
// The worker is held asleep (host::kthread_hold) wherever a test looks at the flag, so that
// what an expiry left is seen before the thread has taken it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "driver/platform/kernel_timer.h"
#include "host/clock.h"
#include "host/kernel_log.h"
#include "host/kthread.h"
#include "tests/support/driver_fixture.h"

namespace {

using pmd_test::dbg;
using pmd_test::err;

constexpr uint64_t period_ms = 60000;
constexpr unsigned long period_jiffies = period_ms * host::HZ / 1000;
constexpr uint32_t pmd_log_id = 37;

const std::string stop_line = err("pmd_periodic_thread", "kthread_should_stop detected on pmd_dev\n");

class periodic_test : public pmd_test::driver_test {
protected:
    int32_t sched() { return __atomic_load_n(symbol<int32_t>("pmd_thread_sched"), __ATOMIC_SEQ_CST); }
    const timer_list &timer() { return *symbol<timer_list>("periodic_timer"); }
    task_struct *worker() { return *symbol<task_struct *>("pmd_timer_thread"); }
};

TEST_F(periodic_test, TimerFiresEveryPeriodCountedFromItsOwnRun)
{
    boot();
    ASSERT_EQ(host::kthread_name(worker()), "pmd_thread");
    EXPECT_EQ(host::kthreads_alive(), 1u);
    EXPECT_EQ(host::clock_pending_timers(), 1u);
    EXPECT_EQ(timer().expires, host::initial_jiffies + period_jiffies);

    // One jiffy short of the period nothing runs; the last jiffy runs the handler once.
    host::clock_advance_ms(period_ms - 10);
    EXPECT_EQ(host::clock_handler_runs(), 0u);
    host::clock_advance_ms(10);
    EXPECT_EQ(host::clock_handler_runs(), 1u);

    // Each run moves the expiry one period on from itself. Ten more periods take the clock
    // past the 32-bit jiffies wrap, which comes 5 minutes after start.
    for (unsigned long run = 2; run <= 11; run++) {
        SCOPED_TRACE("run " + std::to_string(run));
        host::clock_advance_ms(period_ms);
        EXPECT_EQ(host::clock_handler_runs(), run);
        EXPECT_EQ(host::clock_jiffies(), host::initial_jiffies + run * period_jiffies);
        EXPECT_EQ(timer().expires, host::initial_jiffies + (run + 1) * period_jiffies);
        EXPECT_EQ(host::clock_pending_timers(), 1u);
    }
}

TEST_F(periodic_test, FlagIsSetOnlyBetweenExpiriesAndTheWorkersNextCycle)
{
    boot();
    const std::string boot_log = log_text();
    const size_t boot_frames = trace().size();
    EXPECT_EQ(sched(), 0);

    // Expiries that come while the worker has not run merge into its next cycle.
    uint64_t runs = 0;
    for (unsigned periods : {1u, 3u, 1u}) {
        SCOPED_TRACE(std::to_string(periods) + " period(s) while the worker is held");
        host::kthread_hold(worker());
        EXPECT_EQ(sched(), 0) << "the worker sleeps with no expiry pending";
        host::clock_advance_ms(periods * period_ms);
        runs += periods;
        EXPECT_EQ(host::clock_handler_runs(), runs);
        EXPECT_EQ(sched(), 1) << "an expiry is pending the worker's cycle";
        host::kthread_release(worker()); // returns once the worker sleeps again
        EXPECT_EQ(sched(), 0) << "one cycle took every expiry";
    }

    // A cycle writes nothing and never touches the PMD.
    EXPECT_EQ(log_text(), boot_log);
    EXPECT_EQ(trace().size(), boot_frames);
}

// The virtual clock jumps a whole period while the load creates the worker, after the timer was
// armed: the expiry finds the worker's queue and flag ready, and the worker's first cycle takes it.
TEST_F(periodic_test, ExpiryWhileTheLoadStillRunsIsNotLost)
{
    start_board();
    host::kthread_set_create_hook([] { host::clock_advance_ms(period_ms); });
    ASSERT_TRUE(load().loaded);
    host::kthread_set_create_hook(nullptr);
    EXPECT_EQ(host::clock_handler_runs(), 1u);
    EXPECT_EQ(timer().expires, host::initial_jiffies + 2 * period_jiffies);
    host::kthread_hold(worker()); // returns once the worker sleeps, its first cycle done
    EXPECT_EQ(sched(), 0);
    host::kthread_release(worker());
}

TEST_F(periodic_test, UnloadEndsTheWorkerAtOnceAndTheTimerForGood)
{
    struct unload_case {
        const char *name;
        unsigned periods_before; // expiries the held worker has not taken
        int log_level;
        std::string unload_lines;
    };
    const unload_case cases[] = {
        {"asleep with nothing pending", 0, host::log_level_debug, dbg("pmd_dev_exit", "\n") + stop_line},
        {"right after an expiry", 1, host::log_level_debug, dbg("pmd_dev_exit", "\n") + stop_line},
        // The stop line is an error line: it stays when only error lines are enabled.
        {"right after an expiry, error lines only", 1, host::log_level_error, stop_line},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        boot();
        host::kthread_hold(worker());
        host::clock_advance_ms(c.periods_before * period_ms);
        ASSERT_EQ(sched(), c.periods_before > 0 ? 1 : 0);
        host::log_facility_set_level(pmd_log_id, c.log_level);
        const std::string before = log_text();
        const uint64_t runs = host::clock_handler_runs();
        const size_t frames = trace().size();

        // The worker is still held: only the stop request can end its wait, and it must end
        // it without a further cycle.
        unload();
        EXPECT_EQ(log_text(), before + c.unload_lines);
        EXPECT_EQ(host::kthreads_alive(), 0u);
        EXPECT_EQ(host::clock_pending_timers(), 0u);
        EXPECT_EQ(host::module_leftovers(), std::vector<std::string>{});

        host::clock_advance_ms(60 * period_ms);
        EXPECT_EQ(host::clock_handler_runs(), runs);
        EXPECT_EQ(trace().size(), frames);
    }
}

// The driver relies on del_timer_sync to leave no handler running or pending even when the
// handler re-arms its timer while the deletion is under way.
struct rearming_timer {
    timer_list timer;
    std::atomic<bool> in_first_run{false};
    std::atomic<bool> first_run_done{false};
    std::atomic<unsigned> runs{0};
};

void rearm_during_deletion(unsigned long data)
{
    auto *t = reinterpret_cast<rearming_timer *>(data);
    const bool first = t->runs++ == 0;
    mod_timer(&t->timer, jiffies + 100);
    if (!first)
        return;
    t->in_first_run = true;
    // Only the deletion takes the re-arm just made: wait for it, then re-arm again before
    // returning, while the deletion waits for this run to end.
    while (host::clock_pending_timers() != 0)
        std::this_thread::yield();
    mod_timer(&t->timer, jiffies + 1);
    t->first_run_done = true;
}

TEST_F(periodic_test, TimerDeletionWaitsOutAHandlerThatRearmsMeanwhile)
{
    start_board();
    // Static: the host's timer table keeps the address until the board stops.
    static rearming_timer t;
    static lock_class_key key;
    init_timer_key(&t.timer, "rearming_timer", &key);
    t.timer.function = rearm_during_deletion;
    t.timer.data = reinterpret_cast<unsigned long>(&t);
    mod_timer(&t.timer, jiffies + 1);

    std::thread clock([] { host::clock_advance_ms(10); });
    while (!t.in_first_run)
        std::this_thread::yield();
    const int was_pending = del_timer_sync(&t.timer);
    clock.join();

    EXPECT_EQ(was_pending, 1);
    EXPECT_TRUE(t.first_run_done) << "del_timer_sync returned while the handler ran";
    EXPECT_EQ(host::clock_pending_timers(), 0u);
    host::clock_advance_ms(60 * period_ms);
    EXPECT_EQ(t.runs, 1u);
}

} // namespace
