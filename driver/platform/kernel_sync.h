/* Sleeping mutex. mutex_lock waits without interruption: a signal does not end the wait. */
#ifndef PMD_PLATFORM_KERNEL_SYNC_H
#define PMD_PLATFORM_KERNEL_SYNC_H

#include "kernel_types.h"

/* One per initialisation site; names the lock class for lock debugging. */
struct lock_class_key {
    char unused;
};

struct mutex {
    union {
        long long align;
        unsigned char bytes[48];
    } impl; /* the platform's lock lives here */
    const char *name;
};

PMD_C_BEGIN
void __mutex_init(struct mutex *lock, const char *name, struct lock_class_key *key);
void mutex_lock(struct mutex *lock);
void mutex_unlock(struct mutex *lock);
PMD_C_END

#endif
