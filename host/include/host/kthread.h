// Kernel threads of the host.
#pragma once

#include <string>

struct task_struct;

namespace host {

// kthread_create_on_node fails with -ENOMEM while set, as the board profile may ask.
void kthread_set_creation_fails(bool fails);
unsigned kthreads_alive();
std::string kthread_name(const task_struct *task);

} // namespace host
