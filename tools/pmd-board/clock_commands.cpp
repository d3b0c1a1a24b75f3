#include "clock_commands.h"

#include <algorithm>

#include "driver/core/pmd_periodic.h"
#include "host/board.h"
#include "host/clock.h"
#include "host/kthread.h"
#include "tools/command_layer/command_result.h"
#include "tools/command_layer/interrupt.h"
#include "tools/command_layer/json_output.h"
#include "tools/command_layer/output.h"
#include "user_input/number_text.h"

namespace pmd_board {

using namespace tools;

// A day at most: each expiry on the way is run and waited for, one at a time.
constexpr uint64_t tick_max_seconds = 86400;

command_status cmd_tick(command_context &ctx, const words &w)
{
    uint64_t seconds = 0;
    if (w.size() != 2 || !user_input::parse_unsigned(w[1], tick_max_seconds, &seconds))
        return usage_error("tick SECONDS: SECONDS is 0 to " + std::to_string(tick_max_seconds));
    // Real time moves by itself; only the virtual clock's waits for tick.
    if (!host::board_current_options().virtual_clock)
        return usage_error("tick: the board runs on the real clock; use --clock virtual");
    if (ctx.check_only)
        return command_status::ok;
    const uint64_t cycles_before = host::kthread_wakeups(PMD_THREAD_NAME);
    // A minute at a time, so that a ^C stops a long tick between two of them.
    constexpr uint64_t step_seconds = 60;
    uint64_t runs = 0;
    for (uint64_t done = 0; done < seconds || (seconds == 0 && done == 0); done += step_seconds) {
        if (done > 0 && interrupt_pending())
            return command_failed("tick: interrupted after " + std::to_string(done) + " s of " + std::to_string(seconds) +
                                  ", " + std::to_string(runs) + (runs == 1 ? " timer run" : " timer runs"));
        runs += host::clock_advance_settled(std::min(step_seconds, seconds - done) * 1000);
        if (seconds == 0)
            break;
    }
    const uint64_t cycles = host::kthread_wakeups(PMD_THREAD_NAME) - cycles_before;
    json_set("seconds", seconds);
    json_set("timer_runs", runs);
    json_set("worker_cycles", cycles);
    // Counted from the board's start in jiffies' own width, so that their wrap does not show.
    json_set("uptime_ms", static_cast<uint64_t>(host::clock_jiffies() - host::initial_jiffies) * 1000 / host::HZ);
    print_out("tick: " + std::to_string(seconds) + " s, " + std::to_string(runs) +
              (runs == 1 ? " timer run" : " timer runs") + ", worker cycles " + std::to_string(cycles) + "\n");
    return command_status::ok;
}

} // namespace pmd_board
