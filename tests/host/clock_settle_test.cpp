// The virtual clock moved on one expiry at a time, each time until the kernel threads sleep
// again: the heartbeat's runs and its worker's wake-ups as a tick of the board counts them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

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

} // namespace
