// Kernel threads, the current task, wait queues and the scheduler's sleep and wake-up.
#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "driver/platform/kernel_errno.h"
#include "driver/platform/kernel_thread.h"
#include "host/context.h"
#include "host/kthread.h"
#include "host/module_loader.h"
#include "current_task.h"
#include "module_ownership.h"

struct task_struct {
    std::string comm;
    int (*threadfn)(void *) = nullptr;
    void *data = nullptr;
    std::mutex mutex;
    std::condition_variable woken;
    int state = TASK_RUNNING;
    std::atomic<bool> should_stop{false};
    bool exited = false;
    bool entered = false; // the thread has passed its start and will run its function
    int result = 0;
    // Test hooks (kthread_hold): kept in schedule() while held; asleep while blocked there,
    // and the count of times it went to sleep.
    bool held = false;
    bool asleep = false;
    uint64_t sleeps = 0;
    uint64_t wakeups = 0; // returns from a sleep in schedule()
};

namespace host {
namespace {

thread_local task_struct *current_task = nullptr;

struct thread_registry {
    std::mutex mutex;
    std::set<task_struct *> kthreads;
    std::atomic<bool> creation_fails{false};
};

thread_registry &registry()
{
    static thread_registry r;
    return r;
}

// Threads that are not kernel threads (tests, user programs) get a task on first use.
[[gnu::noinline]] task_struct *adopt()
{
    thread_local std::unique_ptr<task_struct> adopted = std::make_unique<task_struct>();
    adopted->comm = "user";
    current_task = adopted.get();
    return current_task;
}

// Every lock taken asks this: the adopted thread's first question alone takes the slow path.
inline task_struct *current_or_adopt()
{
    task_struct *task = current_task;
    return task != nullptr ? task : adopt();
}

void set_state(task_struct *task, int state)
{
    std::lock_guard lock(task->mutex);
    task->state = state;
}

int try_to_wake_up(task_struct *task, unsigned int mode)
{
    std::lock_guard lock(task->mutex);
    if ((static_cast<unsigned int>(task->state) & mode) == 0)
        return 0;
    task->state = TASK_RUNNING;
    task->woken.notify_all();
    return 1;
}

// The host threads that kernel threads run on. A kernel thread lives as long as its function;
// the host thread under it then waits for the next one rather than end, since starting a host
// thread (its stack mapped and, in a sanitized build, the run time's state and the stack's shadow
// set up and torn down again) costs more than the rest of a load. One host thread runs one kernel
// thread at a time, so that each kernel thread still has a thread of its own.
struct host_thread {
    std::mutex mutex;
    std::condition_variable assigned;
    task_struct *task = nullptr;
};

struct host_thread_pool {
    std::mutex mutex;
    std::vector<host_thread *> idle;
};

// Never destroyed: an idle host thread waits on it until the process ends, and one may still run
// a kernel thread that no one stopped.
host_thread_pool &pool()
{
    static auto *p = new host_thread_pool;
    return *p;
}

// A kernel thread's life on the calling host thread.
void kthread_main(host_thread *self, task_struct *task)
{
    current_task = task;
    {
        // Created asleep: runs its function only once woken, and not at all when asked to stop
        // before that.
        std::unique_lock lock(task->mutex);
        task->woken.wait(lock, [&] { return task->state == TASK_RUNNING; });
        task->entered = !task->should_stop;
        task->woken.notify_all();
    }
    const int result = task->entered ? task->threadfn(task->data) : -EINTR;
    current_task = nullptr;
    {
        // Idle again before the kernel thread is seen to end, so that a load following an rmmod
        // finds this host thread rather than starting another while this one is on its way back.
        std::lock_guard lock(pool().mutex);
        pool().idle.push_back(self);
    }
    // The last touch of the task, which kthread_stop may free as soon as it sees it ended.
    std::lock_guard lock(task->mutex);
    task->result = result;
    task->exited = true;
    task->woken.notify_all();
}

void host_thread_main(host_thread *self)
{
    for (;;) {
        task_struct *task;
        {
            std::unique_lock lock(self->mutex);
            self->assigned.wait(lock, [&] { return self->task != nullptr; });
            task = std::exchange(self->task, nullptr);
        }
        kthread_main(self, task);
    }
}

void run_on_host_thread(task_struct *task)
{
    host_thread *thread = nullptr;
    {
        std::lock_guard lock(pool().mutex);
        if (!pool().idle.empty()) {
            thread = pool().idle.back();
            pool().idle.pop_back();
        }
    }
    if (thread == nullptr) {
        thread = new host_thread;
        std::thread(host_thread_main, thread).detach();
    }
    std::lock_guard lock(thread->mutex);
    thread->task = task;
    thread->assigned.notify_one();
}

std::mutex &queue_lock(wait_queue_head_t *q)
{
    return *std::launder(reinterpret_cast<std::mutex *>(q->lock.bytes));
}

// An entry's place on its queue, kept in the room the entry leaves the platform.
struct entry_links {
    wait_queue_t *next;
    wait_queue_t *prev;
};
static_assert(sizeof(entry_links) <= sizeof(wait_queue_t::impl), "links fit the entry");

entry_links &links(wait_queue_t *wait)
{
    return *reinterpret_cast<entry_links *>(wait->impl.words);
}

bool linked(wait_queue_head_t *q, wait_queue_t *wait)
{
    return q->first == wait || links(wait).prev != nullptr || links(wait).next != nullptr;
}

void unlink(wait_queue_head_t *q, wait_queue_t *wait)
{
    entry_links &l = links(wait);
    if (l.prev != nullptr)
        links(l.prev).next = l.next;
    else if (q->first == wait)
        q->first = l.next;
    if (l.next != nullptr)
        links(l.next).prev = l.prev;
    l.next = l.prev = nullptr;
}

// A queue carries a mark once initialised, so that one used before it is fails loudly, as the
// kernel's lock debugging would, instead of losing its wake-ups.
constexpr uint32_t queue_magic = 0x77716864;
constexpr size_t queue_magic_at = sizeof(wait_queue_head_t::lock) - sizeof queue_magic;
static_assert(sizeof(std::mutex) <= queue_magic_at, "queue lock and its mark fit");

void check_queue(const wait_queue_head_t *q, const char *operation)
{
    uint32_t mark = 0;
    std::memcpy(&mark, q->lock.bytes + queue_magic_at, sizeof mark);
    if (mark == queue_magic)
        return;
    std::fprintf(stderr, "BUG: %s on wait queue %p before __init_waitqueue_head\n", operation,
                 static_cast<const void *>(q));
    std::abort();
}

std::mutex create_hook_mutex;
std::function<void()> create_hook;

} // namespace

void kthread_set_creation_fails(bool fails)
{
    registry().creation_fails = fails;
}

unsigned kthreads_alive()
{
    std::lock_guard lock(registry().mutex);
    return static_cast<unsigned>(registry().kthreads.size());
}

std::string kthread_name(const task_struct *task)
{
    return task == nullptr ? std::string() : task->comm;
}

uint64_t kthread_wakeups(const std::string &name)
{
    std::lock_guard lock(registry().mutex);
    uint64_t n = 0;
    for (task_struct *task : registry().kthreads) {
        std::lock_guard task_lock(task->mutex);
        n += task->comm == name ? task->wakeups : 0;
    }
    return n;
}

void kthreads_wait_asleep()
{
    std::set<task_struct *> tasks;
    {
        std::lock_guard lock(registry().mutex);
        tasks = registry().kthreads;
    }
    for (task_struct *task : tasks) {
        std::unique_lock lock(task->mutex);
        task->woken.wait(lock, [&] {
            return task->exited || (task->state != TASK_RUNNING && (task->asleep || !task->entered));
        });
    }
}

void kthread_hold(task_struct *task)
{
    std::unique_lock lock(task->mutex);
    task->woken.wait(lock, [&] { return task->asleep || task->exited; });
    task->held = true;
}

void kthread_release(task_struct *task)
{
    std::unique_lock lock(task->mutex);
    task->held = false;
    task->woken.notify_all();
    if (!task->asleep || task->state != TASK_RUNNING)
        return; // not woken while held: it sleeps on
    const uint64_t slept = task->sleeps;
    task->woken.wait(lock, [&] { return (task->asleep && task->sleeps > slept) || task->exited; });
}

void kthread_set_create_hook(std::function<void()> hook)
{
    std::lock_guard lock(create_hook_mutex);
    create_hook = std::move(hook);
}

void threads_withdraw_module()
{
    std::set<task_struct *> left;
    {
        std::lock_guard lock(registry().mutex);
        for (task_struct *task : registry().kthreads) {
            if (module_owns(reinterpret_cast<const void *>(task->threadfn)))
                left.insert(task);
        }
    }
    for (task_struct *task : left) {
        module_note_leftover("kernel thread \"" + task->comm + "\" left running");
        kthread_stop(task);
    }
}

} // namespace host

extern "C" struct task_struct *kthread_create_on_node(int (*threadfn)(void *data), void *data,
                                                      int, const char namefmt[], ...)
{
    host::might_sleep("kthread_create_on_node");
    std::function<void()> hook;
    {
        std::lock_guard lock(host::create_hook_mutex);
        hook = host::create_hook;
    }
    if (hook)
        hook();
    if (host::registry().creation_fails)
        return reinterpret_cast<task_struct *>(static_cast<intptr_t>(-ENOMEM));
    char name[16];
    va_list args;
    va_start(args, namefmt);
    std::vsnprintf(name, sizeof name, namefmt, args);
    va_end(args);

    auto *task = new task_struct;
    task->comm = name;
    task->threadfn = threadfn;
    task->data = data;
    task->state = TASK_UNINTERRUPTIBLE;
    {
        std::lock_guard lock(host::registry().mutex);
        host::registry().kthreads.insert(task);
    }
    host::run_on_host_thread(task);
    return task;
}

// The first wake-up of a new kernel thread returns once the thread is under way, as if a CPU
// were free for it at once: a stop request that follows always finds the thread's function
// running, so what it does on a stop is not left to a race.
extern "C" int wake_up_process(struct task_struct *task)
{
    const int woken = host::try_to_wake_up(task, TASK_NORMAL);
    if (task->threadfn != nullptr && host::current_context() == host::context::process) {
        std::unique_lock lock(task->mutex);
        task->woken.wait(lock, [&] { return task->entered || task->exited || task->should_stop; });
    }
    return woken;
}

extern "C" int kthread_stop(struct task_struct *task)
{
    host::might_sleep("kthread_stop");
    task->should_stop = true;
    {
        // A held thread that a wake-up already made runnable is let go by the stop request.
        std::lock_guard lock(task->mutex);
        task->woken.notify_all();
    }
    wake_up_process(task);
    int result;
    {
        std::unique_lock lock(task->mutex);
        task->woken.wait(lock, [&] { return task->exited; });
        result = task->result;
    }
    {
        std::lock_guard lock(host::registry().mutex);
        host::registry().kthreads.erase(task);
    }
    delete task;
    return result;
}

extern "C" int kthread_should_stop(void)
{
    task_struct *task = host::current_task;
    return task != nullptr && task->should_stop ? 1 : 0;
}

task_struct *host::current_task_of_thread()
{
    return current_or_adopt();
}

extern "C" struct task_struct *get_current(void)
{
    return host::current_or_adopt();
}

extern "C" void __init_waitqueue_head(wait_queue_head_t *q, const char *name, struct lock_class_key *)
{
    new (q->lock.bytes) std::mutex;
    std::memcpy(q->lock.bytes + host::queue_magic_at, &host::queue_magic, sizeof host::queue_magic);
    q->first = nullptr;
    q->name = name;
}

extern "C" void prepare_to_wait(wait_queue_head_t *q, wait_queue_t *wait, int state)
{
    host::check_queue(q, "prepare_to_wait");
    std::lock_guard lock(host::queue_lock(q));
    if (!host::linked(q, wait)) {
        host::links(wait).prev = nullptr;
        host::links(wait).next = q->first;
        if (q->first != nullptr)
            host::links(q->first).prev = wait;
        q->first = wait;
    }
    host::set_state(wait->task, state);
}

extern "C" void finish_wait(wait_queue_head_t *q, wait_queue_t *wait)
{
    host::check_queue(q, "finish_wait");
    host::set_state(host::current_or_adopt(), TASK_RUNNING);
    std::lock_guard lock(host::queue_lock(q));
    if (host::linked(q, wait))
        host::unlink(q, wait);
}

extern "C" void schedule(void)
{
    host::might_sleep("schedule");
    task_struct *task = host::current_or_adopt();
    std::unique_lock lock(task->mutex);
    const auto may_run = [&] { return task->state == TASK_RUNNING && (!task->held || task->should_stop); };
    if (may_run())
        return;
    task->asleep = true;
    task->sleeps++;
    task->woken.notify_all();
    task->woken.wait(lock, may_run);
    task->asleep = false;
    task->wakeups++;
    task->woken.notify_all();
}

extern "C" void __wake_up(wait_queue_head_t *q, unsigned int mode, int nr_exclusive, void *)
{
    host::check_queue(q, "__wake_up");
    std::lock_guard lock(host::queue_lock(q));
    for (wait_queue_t *wait = q->first; wait != nullptr; wait = host::links(wait).next) {
        const bool exclusive = (wait->flags & 0x01u) != 0;
        if (host::try_to_wake_up(wait->task, mode) && exclusive && --nr_exclusive == 0)
            break;
    }
}
