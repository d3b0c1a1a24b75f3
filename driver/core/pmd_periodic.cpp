#include "pmd_periodic.h"

#include "../platform/kernel_compiler.h"
#include "pmd_core_state.h"
#include "pmd_log.h"

void pmd_timer_handler(unsigned long data)
{
    (void)data;
    WRITE_ONCE(pmd_thread_sched, 1);
    wake_up_interruptible(&pmd_thread_event);
    /* Counted from this run: lateness accumulates and missed periods are not made up. */
    mod_timer(&periodic_timer, jiffies + msecs_to_jiffies(PMD_TIMER_PERIOD_MS));
}

int pmd_periodic_thread(void *arg)
{
    (void)arg;
    for (;;) {
        /* A stop request alone ends the wait; it does not need the flag. */
        wait_event_interruptible(pmd_thread_event,
                                 READ_ONCE(pmd_thread_sched) != 0 || kthread_should_stop());
        if (kthread_should_stop()) {
            pmd_log_error("kthread_should_stop detected on pmd_dev\n");
            return 0;
        }
        WRITE_ONCE(pmd_thread_sched, 0);
    }
}
