// The calling thread's task, for the host's own locks: the same answer as get_current, reached
// by a direct call inside the library rather than through the exported symbol.
#pragma once

struct task_struct;

namespace host {

[[gnu::visibility("hidden")]] task_struct *current_task_of_thread();

} // namespace host
