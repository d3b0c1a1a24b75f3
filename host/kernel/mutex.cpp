// The kernel's sleeping mutex. Locking it twice from one task is a deadlock the kernel would
// hang on; here it aborts with a message instead.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>

#include "driver/platform/kernel_sync.h"
#include "driver/platform/kernel_thread.h"
#include "host/context.h"
#include "host/mutex.h"

namespace {

struct host_mutex {
    std::mutex lock;
    std::atomic<const void *> owner{nullptr};
};

static_assert(sizeof(host_mutex) <= sizeof(mutex::impl), "host mutex fits the kernel's record");

// Relaxed: the count is only looked at, and must add no ordering between threads that the
// thread sanitizer would otherwise check.
std::atomic<unsigned> waiters{0};

host_mutex &impl(struct mutex *m)
{
    return *std::launder(reinterpret_cast<host_mutex *>(m->impl.bytes));
}

} // namespace

unsigned host::mutex_waiters()
{
    return waiters.load(std::memory_order_relaxed);
}

bool host::mutex_held(struct mutex *lock)
{
    return impl(lock).owner.load() != nullptr;
}

extern "C" void __mutex_init(struct mutex *lock, const char *name, struct lock_class_key *)
{
    new (lock->impl.bytes) host_mutex;
    lock->name = name;
}

extern "C" void mutex_lock(struct mutex *lock)
{
    host::might_sleep("mutex_lock");
    host_mutex &m = impl(lock);
    // Relaxed: only the owner itself compares its own mark, and the lock orders the rest.
    if (m.owner.load(std::memory_order_relaxed) == get_current()) {
        std::fprintf(stderr, "BUG: recursive locking of mutex %s\n", lock->name);
        std::abort();
    }
    if (!m.lock.try_lock()) {
        waiters.fetch_add(1, std::memory_order_relaxed);
        m.lock.lock();
        waiters.fetch_sub(1, std::memory_order_relaxed);
    }
    m.owner.store(get_current(), std::memory_order_relaxed);
}

extern "C" void mutex_unlock(struct mutex *lock)
{
    host_mutex &m = impl(lock);
    m.owner.store(nullptr, std::memory_order_relaxed);
    m.lock.unlock();
}
