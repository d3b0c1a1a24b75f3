// Execution contexts of the simulated kernel. Timer and interrupt contexts must not sleep:
// every host operation that may sleep checks the mark and aborts, as might_sleep would.
#pragma once

namespace host {

enum class context { process, timer, interrupt };

// Marks the calling thread for the lifetime of the object.
class atomic_context_scope {
public:
    explicit atomic_context_scope(context c);
    ~atomic_context_scope();
    atomic_context_scope(const atomic_context_scope &) = delete;
    atomic_context_scope &operator=(const atomic_context_scope &) = delete;

private:
    context previous_;
};

// The calling thread's mark, read inline: every lock, copy and allocation checks it.
extern constinit thread_local context thread_context;

inline context current_context()
{
    return thread_context;
}

[[noreturn]] void sleeping_in_atomic_context(const char *operation);

// Aborts with a message naming the operation when called from a context that must not sleep.
inline void might_sleep(const char *operation)
{
    if (thread_context != context::process)
        sleeping_in_atomic_context(operation);
}

} // namespace host
