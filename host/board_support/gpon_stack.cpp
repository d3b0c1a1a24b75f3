// The GPON stack stand-in: the PMD callback runs on the stack's worker thread, which may sleep.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "board_state.h"
#include "board_trace_line.h"
#include "driver/platform/gpon_stack.h"
#include "host/gpon_stack.h"
#include "host/module_loader.h"
#include "module_service.h"

namespace host {
namespace {

void gpon_withdraw_module();

struct gpon_stack {
    std::mutex mutex;
    std::condition_variable changed;
    pmd_gpon_callback_t callback = nullptr;
    unsigned queued = 0;
    unsigned deferred = 0; // queued from an interrupt handler still running
    bool running = false;
    module_service worker{{}, gpon_withdraw_module}; // runs the PMD callback
    uint64_t wrapper_calls = 0;
    gpon_wrapper_args last_args{-1, 0};
    uint64_t callback_runs = 0;
};

gpon_stack &the_gpon_stack()
{
    static gpon_stack s;
    return s;
}

// Set on the interrupt thread while a handler runs.
thread_local bool in_interrupt_handler = false;

void worker_main()
{
    auto &s = the_gpon_stack();
    std::unique_lock lock(s.mutex);
    for (;;) {
        s.changed.wait(lock, [&] { return s.worker.thread.stopping || s.queued > 0; });
        if (s.worker.thread.stopping)
            return;
        s.queued--;
        const pmd_gpon_callback_t callback = s.callback;
        // The callback's module, once its unload has begun, is never entered, and its unload
        // waits for a run under way.
        std::optional<module_call> call;
        if (callback != nullptr)
            call.emplace(reinterpret_cast<const void *>(callback));
        if (callback == nullptr || !*call) {
            // Dropped: gpon_wait_idle may be waiting for the queue to empty.
            s.changed.notify_all();
            continue;
        }
        s.running = true;
        lock.unlock();
        const bool traced = board_trace_on();
        const std::string name = traced ? trace_symbol(reinterpret_cast<const void *>(callback)) : std::string();
        if (traced)
            board_trace_line("> " + name);
        const int result = callback();
        if (traced)
            board_trace_line("< " + name + " -> " + std::to_string(result));
        call.reset();
        lock.lock();
        s.running = false;
        s.callback_runs++;
        s.changed.notify_all();
    }
}

void gpon_withdraw_module()
{
    auto &s = the_gpon_stack();
    std::unique_lock lock(s.mutex);
    if (s.callback != nullptr && module_owns(reinterpret_cast<const void *>(s.callback))) {
        module_note_withdrawn("the GPON callback");
        s.callback = nullptr;
        s.queued = 0;
        s.deferred = 0;
    }
    s.changed.wait(lock, [&] { return !s.running; });
    s.changed.notify_all();
}

} // namespace

void gpon_start()
{
    auto &s = the_gpon_stack();
    s.worker.start(s.mutex, s.changed,
                   [&s] {
                       s.callback = nullptr;
                       s.queued = 0;
                       s.deferred = 0;
                       s.running = false;
                       s.wrapper_calls = 0;
                       s.last_args = {-1, 0};
                       s.callback_runs = 0;
                   },
                   worker_main);
}

void gpon_stop()
{
    auto &s = the_gpon_stack();
    s.worker.stop(s.mutex, s.changed);
}

bool gpon_callback_assigned()
{
    std::lock_guard lock(the_gpon_stack().mutex);
    return the_gpon_stack().callback != nullptr;
}

uint64_t gpon_wrapper_calls()
{
    std::lock_guard lock(the_gpon_stack().mutex);
    return the_gpon_stack().wrapper_calls;
}

gpon_wrapper_args gpon_last_wrapper_args()
{
    std::lock_guard lock(the_gpon_stack().mutex);
    return the_gpon_stack().last_args;
}

uint64_t gpon_callback_runs()
{
    std::lock_guard lock(the_gpon_stack().mutex);
    return the_gpon_stack().callback_runs;
}

int gpon_run_callback_now()
{
    auto &s = the_gpon_stack();
    std::unique_lock lock(s.mutex);
    if (s.callback == nullptr)
        return -1;
    s.queued++;
    const uint64_t target = s.callback_runs + 1;
    s.changed.notify_all();
    s.changed.wait(lock, [&] { return s.callback_runs >= target || s.callback == nullptr; });
    return 0;
}

void gpon_wait_idle()
{
    auto &s = the_gpon_stack();
    std::unique_lock lock(s.mutex);
    s.changed.wait(lock, [&] { return !s.worker.thread.started || (s.queued == 0 && s.deferred == 0 && !s.running); });
}

bool gpon_idle()
{
    auto &s = the_gpon_stack();
    std::lock_guard lock(s.mutex);
    return s.queued == 0 && s.deferred == 0 && !s.running;
}

void gpon_interrupt_enter()
{
    in_interrupt_handler = true;
}

void gpon_interrupt_exit()
{
    in_interrupt_handler = false;
    auto &s = the_gpon_stack();
    std::lock_guard lock(s.mutex);
    s.queued += std::exchange(s.deferred, 0u);
    s.changed.notify_all();
}

} // namespace host

extern "C" int p_handle_assign_pmd_callback(pmd_gpon_callback_t callback)
{
    auto &s = host::the_gpon_stack();
    std::lock_guard lock(s.mutex);
    s.callback = callback;
    if (host::board_trace_on())
        host::board_trace_line("p_handle_assign_pmd_callback " +
                               host::trace_symbol(reinterpret_cast<const void *>(callback)) + " -> 0");
    return 0;
}

// Called from the alarm interrupt: queues the callback and returns at once. From the interrupt
// thread's handler the callback starts only once the handler has returned, as a bottom half
// would, so that the board trace has the two in one order.
extern "C" int _pmd_gpon_isr_wrapper(int irq, unsigned long param)
{
    auto &s = host::the_gpon_stack();
    std::lock_guard lock(s.mutex);
    s.wrapper_calls++;
    s.last_args = {irq, param};
    if (host::in_interrupt_handler) {
        s.deferred++;
    } else {
        s.queued++;
        s.changed.notify_all();
    }
    if (host::board_trace_on())
        host::board_trace_line("_pmd_gpon_isr_wrapper " + std::to_string(irq) + " " + std::to_string(param) + " -> 0");
    return 0;
}
