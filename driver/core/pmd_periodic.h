/* The 60-second heartbeat: the timer wakes the worker thread "pmd_thread", whose cycle clears
 * the wake flag. Expiries that come before a cycle merge into it. */
#ifndef PMD_CORE_PMD_PERIODIC_H
#define PMD_CORE_PMD_PERIODIC_H

#include "../platform/kernel_types.h"

#define PMD_TIMER_PERIOD_MS 60000u
#define PMD_THREAD_NAME "pmd_thread"

PMD_C_BEGIN
void pmd_timer_handler(unsigned long data);
int pmd_periodic_thread(void *arg);
PMD_C_END

#endif
