// External interrupt lines and the interrupt context.
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "board_calls.h"
#include "board_state.h"
#include "board_trace_line.h"
#include "driver/platform/board_support.h"
#include "driver/platform/kernel_errno.h"
#include "host/context.h"
#include "host/ext_irq.h"
#include "host/module_loader.h"
#include "module_service.h"

namespace host {
namespace {

// State of one level-triggered interrupt line. enabled is the mask, asserted the input level, and
// queued means the number is waiting in the controller's queue. foreign marks a line held by
// another user, which has no handler here but still blocks a connect.
struct line {
    ext_irq_handler_t handler = nullptr;
    unsigned long param = 0;
    bool foreign = false;
    bool enabled = false;
    bool asserted = false;
    bool queued = false;
    uint64_t deliveries = 0;
};

// Declared early because the controller's initialiser names it.
void irq_withdraw_module();

// The mutex guards everything here, and changed is notified both for new work and for work
// finished, so waiters recheck their own condition. running is the line whose handler is being
// run, or -1.
struct irq_controller {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<int, line> lines;
    std::deque<int> queue;
    int running = -1;
    module_service interrupt_thread{{}, irq_withdraw_module}; // the interrupt context
};

irq_controller &the_irq_controller()
{
    static irq_controller c;
    return c;
}

// A line that is connected, enabled and asserted is masked and queued for its handler.
void maybe_deliver(irq_controller &c, int irq)
{
    // The caller holds the controller's mutex. An unknown number gets a default entry, which has
    // no handler and so stops at the next test.
    line &l = c.lines[irq];
    if (l.handler == nullptr || !l.enabled || !l.asserted || l.queued)
        return;
    // Masked before the handler runs, so a line that stays asserted does not fire again until
    // ext_irq_enable unmasks it.
    l.enabled = false;
    l.queued = true;
    c.queue.push_back(irq);
    c.changed.notify_all();
}

void irq_thread_main()
{
    auto &c = the_irq_controller();
    std::unique_lock lock(c.mutex);
    for (;;) {
        c.changed.wait(lock, [&] { return c.interrupt_thread.thread.stopping || !c.queue.empty(); });
        // Stopping wins over a non-empty queue: deliveries still waiting are not run.
        if (c.interrupt_thread.thread.stopping)
            return;
        const int irq = c.queue.front();
        c.queue.pop_front();
        line &l = c.lines[irq];
        l.queued = false;
        // Copied under the lock, since the line's entry may change once it is released.
        const ext_irq_handler_t handler = l.handler;
        const unsigned long param = l.param;
        // A handler whose module's unload has begun is never entered (the line stays masked);
        // the unload waits for one under way.
        std::optional<module_call> module_entry;
        if (handler != nullptr)
            module_entry.emplace(reinterpret_cast<const void *>(handler));
        if (handler == nullptr || !*module_entry) {
            c.changed.notify_all(); // a withdrawn handler's delivery: the queue may now be idle
            continue;
        }
        l.deliveries++;
        // Set before the lock is released, so irq_wait_idle and irq_withdraw_module cannot see an
        // empty queue and miss this run.
        c.running = irq;
        // The handler may call ext_irq_enable, which takes this same non-recursive mutex.
        lock.unlock();
        const bool traced = board_trace_on();
        const std::string call = traced ? trace_symbol(reinterpret_cast<const void *>(handler)) + " " +
                                              std::to_string(irq) + " " + std::to_string(param)
                                        : std::string();
        if (traced)
            board_trace_line("> " + call);
        gpon_interrupt_enter();
        int result;
        {
            // The interrupt context covers the handler's call alone; the trace line after it is
            // written outside.
            atomic_context_scope in_irq(context::interrupt);
            result = handler(irq, param);
        }
        if (traced)
            board_trace_line("< " + call + " -> " + std::to_string(result));
        // Comes after the closing trace line, so a GPON callback the handler deferred cannot
        // start, or be traced, ahead of it.
        gpon_interrupt_exit();
        // Held until here so that an unload also waits for the closing trace line.
        module_entry.reset();
        lock.lock();
        c.running = -1;
        c.changed.notify_all();
    }
}

void irq_withdraw_module()
{
    auto &c = the_irq_controller();
    std::unique_lock lock(c.mutex);
    // Waits out a handler of the module that is under way before any entry is cleared; a running
    // handler from elsewhere does not hold the unload up.
    c.changed.wait(lock, [&] {
        return c.running < 0 || !module_owns(reinterpret_cast<const void *>(c.lines[c.running].handler));
    });
    for (auto &[irq, l] : c.lines) {
        if (l.handler != nullptr && module_owns(reinterpret_cast<const void *>(l.handler))) {
            module_note_withdrawn("the handler of interrupt " + std::to_string(irq));
            // A delivery already queued for this line is not removed: the interrupt thread finds
            // no handler and drops it. asserted is kept, so a later connect on a line still
            // asserted delivers at once.
            l.handler = nullptr;
            l.enabled = false;
        }
    }
}

} // namespace

void irq_start()
{
    auto &c = the_irq_controller();
    c.interrupt_thread.start(c.mutex, c.changed,
                             [&c] {
                                 // A fresh start forgets connections, foreign holds, levels and
                                 // delivery counts alike.
                                 c.lines.clear();
                                 c.queue.clear();
                                 c.running = -1;
                             },
                             irq_thread_main);
}

void irq_stop()
{
    auto &c = the_irq_controller();
    c.interrupt_thread.stop(c.mutex, c.changed);
}

void irq_set_level(int irq, bool asserted)
{
    auto &c = the_irq_controller();
    std::lock_guard lock(c.mutex);
    // Dropping the level does not take back a delivery already queued; the handler still runs for
    // it.
    c.lines[irq].asserted = asserted;
    maybe_deliver(c, irq);
}

bool irq_enabled(int irq)
{
    auto &c = the_irq_controller();
    std::lock_guard lock(c.mutex);
    auto it = c.lines.find(irq);
    // Also false between a delivery and the handler's ext_irq_enable, because delivery masks the
    // line.
    return it != c.lines.end() && it->second.enabled;
}

bool irq_connected(int irq)
{
    auto &c = the_irq_controller();
    std::lock_guard lock(c.mutex);
    auto it = c.lines.find(irq);
    return it != c.lines.end() && (it->second.handler != nullptr || it->second.foreign);
}

uint64_t irq_deliveries(int irq)
{
    auto &c = the_irq_controller();
    std::lock_guard lock(c.mutex);
    auto it = c.lines.find(irq);
    // Counts handlers entered, not deliveries dropped for want of a handler.
    return it == c.lines.end() ? 0 : it->second.deliveries;
}

void irq_connect_foreign(int irq)
{
    auto &c = the_irq_controller();
    std::lock_guard lock(c.mutex);
    c.lines[irq].foreign = true;
}

void irq_release_foreign(int irq)
{
    auto &c = the_irq_controller();
    std::lock_guard lock(c.mutex);
    c.lines[irq].foreign = false;
}

void irq_wait_idle()
{
    auto &c = the_irq_controller();
    std::unique_lock lock(c.mutex);
    // Returns at once if the thread is not started, as nothing would empty the queue. A handler
    // must not call this, since it would wait for its own return. A line that is asserted but
    // masked counts as idle.
    c.changed.wait(lock, [&] { return !c.interrupt_thread.thread.started || (c.queue.empty() && c.running < 0); });
}

bool irq_idle()
{
    auto &c = the_irq_controller();
    std::lock_guard lock(c.mutex);
    return c.queue.empty() && c.running < 0;
}

} // namespace host

extern "C" int ext_irq_connect(int irq, unsigned long param, ext_irq_handler_t handler)
{
    host::note_board_call("ext_irq_connect(" + std::to_string(irq) + "," + std::to_string(param) + ")");
    auto &c = host::the_irq_controller();
    std::lock_guard lock(c.mutex);
    host::line &l = c.lines[irq];
    // One handler per line: a second connect gets -EBUSY and leaves the first handler, its
    // parameter and the mask unchanged.
    const int result = l.handler != nullptr || l.foreign ? -EBUSY : 0;
    // Written under the controller's lock, so that a delivery the connection lets through
    // comes after it in the trace.
    if (host::board_trace_on())
        host::board_trace_line("ext_irq_connect " + std::to_string(irq) + " " + std::to_string(param) + " " +
                               host::trace_symbol(reinterpret_cast<const void *>(handler)) + " -> " +
                               std::to_string(result));
    if (result != 0)
        return result;
    l.handler = handler;
    l.param = param;
    // Connecting also unmasks, so a line asserted beforehand is queued by the call below.
    l.enabled = true;
    host::maybe_deliver(c, irq);
    return 0;
}

extern "C" int ext_irq_enable(int irq, int enable)
{
    host::note_board_call("ext_irq_enable(" + std::to_string(irq) + "," + std::to_string(enable) + ")");
    auto &c = host::the_irq_controller();
    std::lock_guard lock(c.mutex);
    host::line &l = c.lines[irq];
    if (host::board_trace_on())
        host::board_trace_line("ext_irq_enable " + std::to_string(irq) + " " + std::to_string(enable) + " -> 0");
    l.enabled = enable != 0;
    // This gives the level-triggered repeat: if a running handler unmasks its line while it is
    // still asserted, the line is queued again and the handler runs once more after it returns.
    host::maybe_deliver(c, irq);
    return 0;
}
