/*
 * Keeps the current context for each thread, switched by a scope object, and aborts the program
 * with a message when told of a sleeping call.
 */
#include "host/context.h"

#include <cstdio>
#include <cstdlib>

namespace host {

constinit thread_local context thread_context = context::process;

namespace {

const char *context_name(context c)
{
    return c == context::timer ? "timer" : c == context::interrupt ? "interrupt" : "process";
}

} // namespace

// Restoring the saved value lets scopes nest: timer inside interrupt goes back to interrupt.
atomic_context_scope::atomic_context_scope(context c) : previous_(thread_context)
{
    thread_context = c;
}

atomic_context_scope::~atomic_context_scope()
{
    thread_context = previous_;
}

void sleeping_in_atomic_context(const char *operation)
{
    std::fprintf(stderr, "BUG: sleeping function called from invalid context: %s in %s context\n",
                 operation, context_name(thread_context));
    std::abort();
}

} // namespace host
