// The jiffies clock and the timer context.
//
// On the virtual clock time moves only when a test advances it, and advancing runs every
// handler that falls due on the timer thread before the call returns. The real clock follows
// the host's monotonic time.
#pragma once

#include <cstdint>

namespace host {

constexpr unsigned long HZ = 100;
// As the kernel does, jiffies start 5 minutes before their 32-bit wrap.
constexpr unsigned long initial_jiffies = static_cast<unsigned long>(static_cast<unsigned int>(-300 * static_cast<int>(HZ)));

void clock_start(bool virtual_clock);
void clock_stop();
void clock_advance_ms(uint64_t ms);
// As clock_advance_ms, one expiry at a time: before time first moves, and once the handlers due
// at each expiry have run, it waits until every kernel thread sleeps (kthreads_wait_asleep), so
// that a handler's wake-up finds its thread asleep and what it woke has done its work before time
// moves on. The handler runs it made.
uint64_t clock_advance_settled(uint64_t ms);
unsigned long clock_jiffies();
// Timers that are pending now.
unsigned clock_pending_timers();
// Handler runs since the clock started.
uint64_t clock_handler_runs();

} // namespace host
