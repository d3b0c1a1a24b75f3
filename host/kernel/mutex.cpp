// The kernel's sleeping mutex. Locking it twice from one task is a deadlock the kernel would
// hang on; here it aborts with a message instead.
//
// As in the kernel, the lock is its owner: one word holds the owning task, with its low bit set
// while tasks may be waiting. Taking a free lock is one compare-and-exchange and letting it go
// one exchange; only a contended lock waits on the word.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "driver/platform/kernel_sync.h"
#include "host/context.h"
#include "host/mutex.h"
#include "current_task.h"
#include "sanitizers.h"

#if defined(HOST_TSAN)
#include <sanitizer/tsan_interface.h>
#endif

namespace {

// The thread sanitizer knows a lock of its own making only when told: told, it checks the
// order locks are taken in as it does for a pthread mutex.
#if defined(HOST_TSAN)
void tsan_created(void *m) { __tsan_mutex_create(m, 0); }
void tsan_pre_lock(void *m) { __tsan_mutex_pre_lock(m, 0); }
void tsan_post_lock(void *m) { __tsan_mutex_post_lock(m, 0, 0); }
void tsan_pre_unlock(void *m) { __tsan_mutex_pre_unlock(m, 0); }
void tsan_post_unlock(void *m) { __tsan_mutex_post_unlock(m, 0); }
#else
void tsan_created(void *) {}
void tsan_pre_lock(void *) {}
void tsan_post_lock(void *) {}
void tsan_pre_unlock(void *) {}
void tsan_post_unlock(void *) {}
#endif

// Task records come from new, aligned to at least a pointer: bit 0 of an owner is free.
constexpr uintptr_t flag_waiters = 1;

struct host_mutex {
    std::atomic<uintptr_t> owner{0};
};

static_assert(sizeof(host_mutex) <= sizeof(mutex::impl), "host mutex fits the kernel's record");

// Relaxed: the count is only looked at, and must add no ordering between threads that the
// thread sanitizer would otherwise check.
std::atomic<unsigned> waiters{0};

host_mutex &impl(struct mutex *m)
{
    return *std::launder(reinterpret_cast<host_mutex *>(m->impl.bytes));
}

[[noreturn]] void recursive(const struct mutex *lock)
{
    std::fprintf(stderr, "BUG: recursive locking of mutex %s\n", lock->name);
    std::abort();
}

// The contended path: mark the lock as waited for, sleep until the word changes, and take it
// with the mark kept, since other tasks may still be waiting.
void lock_slow(struct mutex *lock, host_mutex &m, uintptr_t me)
{
    waiters.fetch_add(1, std::memory_order_relaxed);
    for (;;) {
        uintptr_t seen = m.owner.load(std::memory_order_relaxed);
        if (seen == 0) {
            if (m.owner.compare_exchange_weak(seen, me | flag_waiters, std::memory_order_acquire))
                break;
            continue;
        }
        if ((seen & ~flag_waiters) == me)
            recursive(lock);
        if ((seen & flag_waiters) == 0 &&
            !m.owner.compare_exchange_weak(seen, seen | flag_waiters, std::memory_order_relaxed))
            continue;
        m.owner.wait(seen | flag_waiters, std::memory_order_relaxed);
    }
    waiters.fetch_sub(1, std::memory_order_relaxed);
}

} // namespace

unsigned host::mutex_waiters()
{
    return waiters.load(std::memory_order_relaxed);
}

bool host::mutex_held(struct mutex *lock)
{
    return impl(lock).owner.load() != 0;
}

extern "C" void __mutex_init(struct mutex *lock, const char *name, struct lock_class_key *)
{
    new (lock->impl.bytes) host_mutex;
    lock->name = name;
    tsan_created(lock);
}

extern "C" void mutex_lock(struct mutex *lock)
{
    host::might_sleep("mutex_lock");
    host_mutex &m = impl(lock);
    const auto me = reinterpret_cast<uintptr_t>(host::current_task_of_thread());
    tsan_pre_lock(lock);
    uintptr_t seen = 0;
    if (!m.owner.compare_exchange_strong(seen, me, std::memory_order_acquire)) {
        if ((seen & ~flag_waiters) == me)
            recursive(lock);
        lock_slow(lock, m, me);
    }
    tsan_post_lock(lock);
}

extern "C" void mutex_unlock(struct mutex *lock)
{
    host_mutex &m = impl(lock);
    tsan_pre_unlock(lock);
    if ((m.owner.exchange(0, std::memory_order_release) & flag_waiters) != 0)
        m.owner.notify_all();
    tsan_post_unlock(lock);
}
