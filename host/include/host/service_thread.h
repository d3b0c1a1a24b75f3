// The thread of a host service (the interrupt context, the timers, the GPON stack's worker) and
// the two flags its loop and its waiters read, all under the service's own mutex. start and stop
// are the one lifecycle every such service has: a stop wakes the loop and joins it before the
// service may start again.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace host {

struct service_thread {
    bool started = false;
    bool stopping = false; // the loop returns once it sees this
    std::thread thread;

    // With the service's lock held.
    template <typename Main> void start(Main &&main)
    {
        stopping = false;
        started = true;
        thread = std::thread(std::forward<Main>(main));
    }

    // Without the lock: takes it to tell the loop, and again once the thread has ended. A
    // service that is not started is left as it is.
    void stop(std::mutex &mutex, std::condition_variable &changed)
    {
        {
            std::lock_guard lock(mutex);
            if (!started)
                return;
            stopping = true;
            changed.notify_all();
        }
        thread.join();
        std::lock_guard lock(mutex);
        started = false;
    }
};

} // namespace host
