// jiffies, kernel timers and the timer context.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

#include "driver/platform/kernel_timer.h"
#include "host/clock.h"
#include "host/context.h"
#include "host/kthread.h"
#include "host/module_loader.h"
#include "host/service_thread.h"
#include "module_ownership.h"

namespace host {
namespace {

struct timer_state {
    bool pending = false;
};

// One mutex guards the timers, the time and the running handler, and one condition variable
// announces every change to them. The timer thread picks due timers and runs their handlers with
// the mutex released. The functions that arm timers or move time notify it, and those that need a
// handler finished wait on the same variable.
struct timer_engine {
    std::mutex mutex;
    std::condition_variable changed; // timers, time or the running handler changed
    // Keyed by the timer's address. An entry outlives its expiry and del_timer_sync, which only
    // clear pending; clock_start and timers_withdraw_module erase entries.
    std::map<timer_list *, timer_state> timers;
    // Set under the mutex when a handler is picked and cleared under it once the handler has
    // returned, so null means that no handler is under way.
    timer_list *running = nullptr;
    std::atomic<bool> virtual_clock{true};
    service_thread timer_thread;
    // Atomic because platform_jiffies reads it without the mutex.
    std::atomic<unsigned long> virtual_now{initial_jiffies};
    std::chrono::steady_clock::time_point real_start;
    std::atomic<uint64_t> runs{0};
};

timer_engine &engine()
{
    static timer_engine e;
    return e;
}

// The signed difference keeps the order right when the counter wraps: with now at 3 and expires at
// ULONG_MAX - 1, the difference is 5, so the timer is due, though expires is the larger number.
bool due(unsigned long now, unsigned long expires)
{
    return static_cast<long>(now - expires) >= 0;
}

// The caller holds the mutex, since real_start is a plain field that clock_start rewrites.
unsigned long now_locked(timer_engine &e)
{
    if (e.virtual_clock)
        return e.virtual_now.load();
    const auto elapsed = std::chrono::steady_clock::now() - e.real_start;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    return initial_jiffies + static_cast<unsigned long>(ms) * HZ / 1000;
}

// Picks the earliest expiry among the due timers. With equal expiries the strict comparison keeps
// the one first in the map's order, which is by address.
timer_list *first_due(timer_engine &e, unsigned long now)
{
    timer_list *best = nullptr;
    for (auto &[timer, state] : e.timers) {
        // The pending test comes first, so the expiry of an idle timer is never read here.
        if (state.pending && due(now, timer->expires) &&
            (best == nullptr || static_cast<long>(timer->expires - best->expires) < 0))
            best = timer;
    }
    return best;
}

// Leaves *expires alone and returns false when nothing is pending. The expiry found may already
// have passed, so callers compare it with the present time themselves.
bool next_expiry(timer_engine &e, unsigned long *expires)
{
    bool found = false;
    for (auto &[timer, state] : e.timers) {
        if (state.pending && (!found || static_cast<long>(timer->expires - *expires) < 0)) {
            *expires = timer->expires;
            found = true;
        }
    }
    return found;
}

void timer_thread_main()
{
    auto &e = engine();
    std::unique_lock lock(e.mutex);
    while (!e.timer_thread.stopping) {
        timer_list *timer = first_due(e, now_locked(e));
        if (timer != nullptr) {
            // Cleared before the handler runs, so that a handler calling mod_timer on its own
            // timer leaves it pending for the next round.
            e.timers[timer].pending = false;
            e.running = timer;
            // Function and data are copied under the mutex, because the call below is made without
            // it and the timer may be changed meanwhile.
            void (*function)(unsigned long) = timer->function;
            const unsigned long data = timer->data;
            // Handlers call mod_timer and other functions that take this mutex, which is not
            // recursive.
            lock.unlock();
            {
                atomic_context_scope in_timer(context::timer);
                if (function != nullptr)
                    function(data);
            }
            // Counted before running is cleared, so whoever waits for the handler to end finds its
            // run in the count.
            e.runs++;
            lock.lock();
            e.running = nullptr;
            e.changed.notify_all();
            continue;
        }
        unsigned long expires = 0;
        if (!e.virtual_clock && next_expiry(e, &expires)) {
            const long ticks = static_cast<long>(expires - now_locked(e));
            // The extra millisecond makes up for the division rounding down, so the thread does
            // not wake just short of the expiry: 3 ticks at an HZ of 250 give 12 + 1 = 13 ms. An
            // earlier timer armed meanwhile ends the wait through changed.
            e.changed.wait_for(lock, std::chrono::milliseconds(ticks * 1000 / static_cast<long>(HZ) + 1));
        } else {
            // On the virtual clock time moves only by clock_advance_ms, which notifies, so no
            // timeout is needed.
            e.changed.wait(lock);
        }
    }
}

} // namespace

void clock_start(bool virtual_clock)
{
    auto &e = engine();
    // The old thread has to be gone before the state it works on is cleared.
    clock_stop();
    std::lock_guard lock(e.mutex);
    e.timers.clear();
    e.running = nullptr;
    e.virtual_clock = virtual_clock;
    e.virtual_now = initial_jiffies;
    e.real_start = std::chrono::steady_clock::now();
    e.runs = 0;
    e.timer_thread.start(timer_thread_main);
}

void clock_stop()
{
    auto &e = engine();
    e.timer_thread.stop(e.mutex, e.changed);
}

// Moves virtual time from expiry to expiry, so that each handler sees the time it was armed for.
// From 100 to 110 with a timer at 103 that re-arms itself 5 later, time stops at 103, 108 and 110,
// and the timer is left pending at 113. It needs the timer thread running, and a handler must not
// call it, since it waits for handlers to end.
void clock_advance_ms(uint64_t ms)
{
    auto &e = engine();
    std::unique_lock lock(e.mutex);
    const unsigned long target = e.virtual_now.load() + static_cast<unsigned long>(ms * HZ / 1000);
    for (;;) {
        // Let every handler that is due now run before time moves on.
        e.changed.notify_all();
        e.changed.wait(lock, [&] { return e.running == nullptr && first_due(e, e.virtual_now) == nullptr; });
        unsigned long expires = 0;
        if (next_expiry(e, &expires) && static_cast<long>(expires - target) <= 0 &&
            static_cast<long>(expires - e.virtual_now.load()) > 0) {
            e.virtual_now = expires;
            continue;
        }
        if (e.virtual_now.load() == target)
            return;
        // The loop goes round once more after this, so handlers due exactly at the target also
        // finish before the return.
        e.virtual_now = target;
    }
}

// Advances as clock_advance_ms does, but also lets the kernel threads fall asleep again after each
// expiry, so work a handler woke is done before later timers fire. Returns how many handlers ran
// meanwhile.
uint64_t clock_advance_settled(uint64_t ms)
{
    auto &e = engine();
    const uint64_t runs_before = e.runs.load();
    const unsigned long target = e.virtual_now.load() + static_cast<unsigned long>(ms * HZ / 1000);
    // A thread still on its way to sleep (one just started, or woken before this call) would
    // find a wake-up from a handler already due on its own check of the condition, and the wake
    // would be neither a sleep nor a return from one: let every thread settle before time moves.
    kthreads_wait_asleep();
    for (;;) {
        unsigned long now = 0;
        unsigned long step = target;
        {
            // Held only to choose the step: clock_advance_ms takes the same mutex.
            std::lock_guard lock(e.mutex);
            now = e.virtual_now.load();
            unsigned long expires = 0;
            if (next_expiry(e, &expires) && static_cast<long>(expires - target) <= 0 &&
                static_cast<long>(expires - now) > 0)
                step = expires;
        }
        clock_advance_ms(static_cast<uint64_t>(step - now) * 1000 / HZ);
        kthreads_wait_asleep();
        if (step == target)
            return e.runs.load() - runs_before;
    }
}

unsigned long clock_jiffies()
{
    auto &e = engine();
    std::lock_guard lock(e.mutex);
    return now_locked(e);
}

unsigned clock_pending_timers()
{
    auto &e = engine();
    std::lock_guard lock(e.mutex);
    unsigned n = 0;
    for (auto &[timer, state] : e.timers)
        n += state.pending ? 1 : 0;
    return n;
}

uint64_t clock_handler_runs()
{
    return engine().runs.load();
}

// Waits out a running handler whose timer the module owns, then forgets every timer that lies in
// the module or whose function does. Only those still pending are noted as leftovers.
void timers_withdraw_module()
{
    auto &e = engine();
    std::unique_lock lock(e.mutex);
    e.changed.wait(lock, [&] { return e.running == nullptr || !module_owns(e.running); });
    for (auto it = e.timers.begin(); it != e.timers.end();) {
        if (module_owns(it->first) || module_owns(reinterpret_cast<const void *>(it->first->function))) {
            if (it->second.pending)
                module_note_leftover("timer left pending");
            it = e.timers.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace host

extern "C" unsigned long platform_jiffies(void)
{
    auto &e = host::engine();
    // The virtual time is one atomic, so this path takes no lock; the real clock needs the mutex
    // for real_start.
    if (e.virtual_clock)
        return e.virtual_now.load();
    std::lock_guard lock(e.mutex);
    return host::now_locked(e);
}

// Rounds up, so a delay is never shorter than asked: at an HZ of 100, 10 ms give 1 jiffy, 15 ms
// give 2 and 0 ms give 0.
extern "C" unsigned long msecs_to_jiffies(const unsigned int m)
{
    return (static_cast<unsigned long>(m) * host::HZ + 999) / 1000;
}

extern "C" void init_timer_key(struct timer_list *timer, const char *, struct lock_class_key *)
{
    auto &e = host::engine();
    std::lock_guard lock(e.mutex);
    e.timers[timer] = {};
    timer->expires = 0;
}

// Arms the timer or moves its expiry, entering it in the map if it is not there yet. Returns 1 if
// it was already pending, else 0.
extern "C" int mod_timer(struct timer_list *timer, unsigned long expires)
{
    auto &e = host::engine();
    std::lock_guard lock(e.mutex);
    auto &state = e.timers[timer];
    const bool was_pending = state.pending;
    state.pending = true;
    timer->expires = expires;
    // The timer thread may be asleep until a later expiry, or with no timeout at all, and has to
    // look again.
    e.changed.notify_all();
    return was_pending ? 1 : 0;
}

// On return the timer is neither pending nor running. The timer's own handler must not call it, as
// the wait needs that handler to return.
extern "C" int del_timer_sync(struct timer_list *timer)
{
    host::might_sleep("del_timer_sync");
    auto &e = host::engine();
    std::unique_lock lock(e.mutex);
    bool was_pending = false;
    for (;;) {
        auto it = e.timers.find(timer);
        if (it != e.timers.end()) {
            // Gathered over the passes, so a re-arm by the handler that is cancelled here also
            // makes the result 1.
            was_pending = was_pending || it->second.pending;
            it->second.pending = false;
        }
        if (e.running != timer)
            break;
        // The handler may re-arm the timer before it returns; look again once it has.
        e.changed.wait(lock, [&] { return e.running != timer; });
    }
    return was_pending ? 1 : 0;
}
