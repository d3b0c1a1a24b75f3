// Kernel threads of the host.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct task_struct;

namespace host {

// kthread_create_on_node fails with -ENOMEM while set, as the board profile may ask.
void kthread_set_creation_fails(bool fails);
unsigned kthreads_alive();
std::string kthread_name(const task_struct *task);
// Times the kernel threads of this name alive now have been woken from a sleep in schedule():
// for a worker that sleeps between jobs, the rounds of its loop.
uint64_t kthread_wakeups(const std::string &name);
// Waits until every kernel thread sleeps in schedule() with no wake-up pending, waits to be
// woken for the first time, or has ended; not while another thread creates or stops one.
void kthreads_wait_asleep();

// Test hooks: a kernel thread held asleep, as if no CPU were free for it, so that a test can
// look at what a wake-up left before the thread has acted on it.
// kthread_hold waits until the thread sleeps in schedule() and keeps it there: a wake-up still
// makes it runnable, so none is lost, but it stays asleep until kthread_release or until it is
// asked to stop. kthread_release lets it go and, when a wake-up came meanwhile, waits until the
// thread sleeps again or has ended.
void kthread_hold(task_struct *task);
void kthread_release(task_struct *task);

// Test hook: runs on the creating thread at each kthread_create_on_node, before the thread
// exists, so that a test can make something happen at that point of a load. Null switches it off.
void kthread_set_create_hook(std::function<void()> hook);

} // namespace host
