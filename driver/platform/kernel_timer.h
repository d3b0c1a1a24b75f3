/* Kernel timers on the jiffies clock. Handlers run in timer context and must not sleep.
 * del_timer_sync returns only when the timer is neither pending nor running, even when its
 * handler re-armed it while the deletion was under way. */
#ifndef PMD_PLATFORM_KERNEL_TIMER_H
#define PMD_PLATFORM_KERNEL_TIMER_H

#include "kernel_sync.h"
#include "kernel_types.h"

struct timer_list {
    unsigned long expires;
    void (*function)(unsigned long data);
    unsigned long data;
    union {
        long long align;
        void *words[12];
    } impl; /* the platform's timer lives here */
};

PMD_C_BEGIN
void init_timer_key(struct timer_list *timer, const char *name, struct lock_class_key *key);
int mod_timer(struct timer_list *timer, unsigned long expires);
int del_timer_sync(struct timer_list *timer);
unsigned long msecs_to_jiffies(const unsigned int m);

/* The tick counter. Read through a call, since the tick source runs on another CPU. */
unsigned long platform_jiffies(void);
PMD_C_END

#define jiffies (platform_jiffies())

#endif
