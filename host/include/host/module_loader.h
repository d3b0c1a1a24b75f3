// insmod and rmmod of the driver, built as a shared object.
//
// insmod opens the object with its symbols local, checks the modules it depends on, and runs
// its init_module on the calling thread. A failed init, and every rmmod, withdraw what the
// module handed to the platform (timers, interrupt handlers, the GPON callback), wait for any
// of them still running, and close the object; the object must then be gone, so the next
// insmod starts from fresh module-wide state.
//
// The kernel's own services are withdrawn by the loader itself; any other service that keeps
// what a module hands it registers its withdraw function here while it runs.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace host {

struct insmod_result {
    bool loaded = false;   // init_module ran and returned 0
    bool init_ran = false; // init_module was called
    int init_result = 0;
    std::string error;     // why the object could not be loaded, when init did not run
};

// Hooks into a load, for tools that look inside the module as a debugger would; module_symbol
// reaches the module's objects in both. before_init runs once the module is in memory and
// before its init, as the kernel sets a module's parameters: a non-empty result refuses the load
// with that error, and the module is closed without its init running. after_init runs once the
// init has returned, with its result, before a failed load is undone.
// before_close runs at the rmmod or failed load that closes the module, once its exit has run
// and what it handed over is withdrawn, while its code and data are still there to be read.
struct insmod_hooks {
    std::function<std::string()> before_init;
    std::function<void(int init_result)> after_init;
    std::function<void()> before_close;
};

insmod_result insmod(const std::string &path, const insmod_hooks &hooks = {});
// 0, or -EBUSY while a file of the module is open (nothing is done then), or -ENOENT.
int rmmod();
bool module_loaded();
// From now on the module's object stays mapped at rmmod, its code closed to every access (a call
// into it faults, as into an object gone), and the next insmod of the same
// object opens them again and puts back every page it writes as the object was when first
// opened, which is what a fresh open would give: for a harness that loads and unloads the driver
// many thousand times, where opening and relocating the object again would cost more than all
// else. Everything else insmod and rmmod do and check stays as it is. For the whole process.
void module_keep_mapped();
// The kept object's code open again, for good, unloaded or not: for the end of the program, before
// the handlers the object itself left to run at exit (a coverage build's profile writer) run.
void module_kept_code_open();
std::string module_description();
// A symbol of the loaded module, or null.
void *module_symbol(const char *name);
// What the last unload or failed load found left behind by the module (pending timers,
// unfreed allocations, files left open and paths not put, which it closes, threads, handlers);
// empty when it left nothing.
std::vector<std::string> module_leftovers();
// What the services took back from the module at the last unload or failed load because the
// module has no call to give it back (its interrupt handler, its GPON callback), in the order
// they took it, e.g. "the handler of interrupt 21"; empty when they took nothing.
std::vector<std::string> module_withdrawn();

// Sibling modules the host provides.
const std::vector<std::string> &provided_modules();

// For the services the module hands things to.
//
// A withdraw function drops whatever of the loaded module the service holds (module_owns tells
// which) and waits for any of it still running. The loader calls each registered function, in
// the order of registration, at rmmod after the module's exit and after a failed init, always
// before the module's code goes away. Registering a function twice registers it once; once
// unregister returns, the function is neither running nor called again.
void module_register_withdraw(void (*withdraw)());
void module_unregister_withdraw(void (*withdraw)());
// True when addr lies in the loaded module's code or data.
bool module_owns(const void *addr);

// Held by a service around each call it makes, on a thread of its own, into a handler the module
// handed it (its interrupt handler, its GPON callback), as a kernel service holds a reference on
// the handler's module (try_module_get) for the call. False (the call must not be made) when the
// handler is the module's and the module's unload, or the undoing of its failed load, has begun;
// a handler that is not the module's is let through. rmmod marks the module going and then waits
// for the calls under way before it runs the exit, so no handler runs while the exit does or
// after it. Where the kernel refuses the unload (EWOULDBLOCK) and its user tries again, rmmod
// here waits, as the user would. A call may also begin during the module's init.
class module_call {
public:
    explicit module_call(const void *handler);
    ~module_call();
    module_call(const module_call &) = delete;
    module_call &operator=(const module_call &) = delete;
    explicit operator bool() const { return allowed_; }

private:
    bool allowed_ = true;
    bool counted_ = false;
};
// Records something the module left behind, for module_leftovers().
void module_note_leftover(const std::string &what);
// Records something a withdraw function took back, for module_withdrawn().
void module_note_withdrawn(const std::string &what);

} // namespace host
