// The virtual clock moved on one expiry at a time, each time until the kernel threads sleep
// again: the heartbeat's runs and its worker's wake-ups as a tick of the board counts them.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "driver/platform/kernel_compiler.h"
#include "driver/platform/kernel_err.h"
#include "driver/platform/kernel_thread.h"
#include "driver/platform/kernel_timer.h"
#include "host/clock.h"
#include "host/kthread.h"
#include "tests/support/driver_fixture.h"

namespace {

class ClockSettle : public pmd_test::driver_test {};

// Each row: the milliseconds of one advance, then the handler runs it made and the worker's
// wake-ups since the load. The heartbeat's period is 60 s from the load.
TEST_F(ClockSettle, EveryRunWakesTheWorkerOnceBeforeTimeMovesOn)
{
    struct row {
        uint64_t ms;
        uint64_t runs;
        uint64_t wakeups;
    };
    const row rows[] = {
        {59990, 0, 0}, {10, 1, 1}, {0, 0, 1}, {180000, 3, 4}, {59990, 0, 4}, {10, 1, 5}, {600000, 10, 15},
    };
    boot();
    for (const auto &r : rows) {
        SCOPED_TRACE(std::to_string(r.ms) + " ms");
        EXPECT_EQ(host::clock_advance_settled(r.ms), r.runs);
        EXPECT_EQ(host::kthread_wakeups("pmd_thread"), r.wakeups);
        EXPECT_EQ(host::kthread_wakeups("no_such_thread"), 0u);
    }
    // Unloaded, nothing is due and nothing wakes.
    unload();
    EXPECT_EQ(host::clock_advance_settled(120000), 0u);
    EXPECT_EQ(host::kthread_wakeups("pmd_thread"), 0u);
}

// A worker that is slow to reach its first sleep: it holds back until the heartbeat has run or
// half a second has passed. Time must wait for it, so that the run's wake-up finds it asleep and
// counts as a round; were the clock moved on at once, the run would come while it still held
// back, and it would find the flag on its way and never sleep for it.
struct slow_starter {
    wait_queue_head_t event;
    int sched = 0;
    timer_list heartbeat;
    std::mutex mutex;
    std::condition_variable ran;
    bool heartbeat_ran = false;
};

slow_starter *starter = nullptr;

void slow_starter_heartbeat(unsigned long)
{
    WRITE_ONCE(starter->sched, 1);
    {
        std::lock_guard lock(starter->mutex);
        starter->heartbeat_ran = true;
    }
    starter->ran.notify_all();
    wake_up_interruptible(&starter->event);
}

int slow_starter_thread(void *)
{
    {
        std::unique_lock lock(starter->mutex);
        starter->ran.wait_for(lock, std::chrono::milliseconds(500), [] { return starter->heartbeat_ran; });
    }
    for (;;) {
        wait_event_interruptible(starter->event, READ_ONCE(starter->sched) != 0 || kthread_should_stop());
        if (kthread_should_stop())
            return 0;
        WRITE_ONCE(starter->sched, 0);
    }
}

TEST_F(ClockSettle, TimeWaitsForAThreadStillOnItsWayToSleep)
{
    static lock_class_key event_key;
    static lock_class_key timer_key;
    start_board();
    slow_starter s;
    starter = &s;
    __init_waitqueue_head(&s.event, "slow_starter_event", &event_key);
    init_timer_key(&s.heartbeat, "slow_starter_heartbeat", &timer_key);
    s.heartbeat.function = slow_starter_heartbeat;
    s.heartbeat.data = 0;
    mod_timer(&s.heartbeat, jiffies + msecs_to_jiffies(60000));
    task_struct *task = kthread_create_on_node(slow_starter_thread, nullptr, -1, "%s", "slow_starter");
    ASSERT_FALSE(IS_ERR(task));
    wake_up_process(task);

    EXPECT_EQ(host::clock_advance_settled(60000), 1u);
    EXPECT_EQ(host::kthread_wakeups("slow_starter"), 1u);

    del_timer_sync(&s.heartbeat);
    EXPECT_EQ(kthread_stop(task), 0);
    starter = nullptr;
}

} // namespace
