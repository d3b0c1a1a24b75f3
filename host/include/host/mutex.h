// The kernel's sleeping mutex as tests observe it.
#pragma once

struct mutex;

namespace host {

// Test hook: tasks now waiting in mutex_lock because another task holds the mutex, over all
// mutexes. A task counted here cannot return from mutex_lock until the holder unlocks, so a
// test can tell "blocked on the lock" from "not yet scheduled" without waiting on time.
unsigned mutex_waiters();
// Test hook: true while a task holds the mutex, from its mutex_lock to its mutex_unlock.
bool mutex_held(struct ::mutex *lock);

} // namespace host
