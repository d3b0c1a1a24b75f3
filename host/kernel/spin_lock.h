// The lock of the host's stand-ins that every request passes through (the file table, the
// simulated user space): their critical sections are a few lookups and at most one copy, so
// taking it is one atomic exchange and letting it go one store, where a std::mutex pair costs
// two atomic operations and two calls. A waiter yields its time slice while the lock is held.
#pragma once

#include <atomic>
#include <thread>

namespace host {

class spin_lock {
public:
    void lock() noexcept
    {
        while (held_.exchange(true, std::memory_order_acquire)) {
            while (held_.load(std::memory_order_relaxed))
                std::this_thread::yield();
        }
    }
    bool try_lock() noexcept
    {
        return !held_.load(std::memory_order_relaxed) && !held_.exchange(true, std::memory_order_acquire);
    }
    void unlock() noexcept { held_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> held_{false};
};

} // namespace host
