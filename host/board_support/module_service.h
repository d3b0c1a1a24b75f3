// A board service whose thread runs what the driver's module handed it (the interrupt handler,
// the GPON callback): its thread, and the loader's withdraw pass over what the module handed it,
// which runs before the module's code goes. Start and stop are one lifecycle for every such
// service.
#pragma once

#include <condition_variable>
#include <mutex>

#include "host/module_loader.h"
#include "host/service_thread.h"

namespace host {

struct module_service {
    service_thread thread;
    void (*withdraw)(); // the service's pass, registered with the loader while the thread runs

    // Stops the service if it runs, then under its lock makes its state fresh (reset) and starts
    // its thread, then registers the withdraw pass.
    template <typename Reset, typename Main>
    void start(std::mutex &mutex, std::condition_variable &changed, Reset reset, Main main)
    {
        stop(mutex, changed);
        {
            std::lock_guard lock(mutex);
            reset();
            thread.start(main);
        }
        module_register_withdraw(withdraw);
    }

    // Without the service's lock: a withdraw pass holds the loader's lock and then takes the
    // service's, so the pass is unregistered before the thread is told to stop.
    void stop(std::mutex &mutex, std::condition_variable &changed)
    {
        module_unregister_withdraw(withdraw);
        thread.stop(mutex, changed);
    }
};

} // namespace host
