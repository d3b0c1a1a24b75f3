#include "host/context.h"

#include <cstdio>
#include <cstdlib>

namespace host {
namespace {

thread_local context current = context::process;

const char *context_name(context c)
{
    return c == context::timer ? "timer" : c == context::interrupt ? "interrupt" : "process";
}

} // namespace

atomic_context_scope::atomic_context_scope(context c) : previous_(current)
{
    current = c;
}

atomic_context_scope::~atomic_context_scope()
{
    current = previous_;
}

context current_context()
{
    return current;
}

void might_sleep(const char *operation)
{
    if (current == context::process)
        return;
    std::fprintf(stderr, "BUG: sleeping function called from invalid context: %s in %s context\n",
                 operation, context_name(current));
    std::abort();
}

} // namespace host
