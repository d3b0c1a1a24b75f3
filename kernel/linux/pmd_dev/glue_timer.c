// The driver's timers on the kernel's: the kernel's timer lives in the driver's record and calls
// the driver's handler with its data, as the driver's kernel did.
#include <linux/bug.h>
#include <linux/jiffies.h>
#include <linux/kernel.h>
#include <linux/spinlock.h>
#include <linux/timer.h>

#include "kernel/linux/pmd_dev/pmd_glue.h"

static_assert(sizeof(struct timer_list) <= sizeof(((struct pmd_drv_timer_list *)0)->impl),
	      "the kernel's timer fits");

/* The driver's timers, so that one left pending at unload is found before its code goes. */
#define PMD_GLUE_TIMERS 4
static struct pmd_drv_timer_list *pmd_timers[PMD_GLUE_TIMERS];
static DEFINE_SPINLOCK(pmd_timers_lock);

static struct timer_list *pmd_kernel_timer(struct pmd_drv_timer_list *timer)
{
	return (struct timer_list *)timer->impl.words;
}

static void pmd_timer_expired(struct timer_list *t)
{
	struct pmd_drv_timer_list *timer = container_of((void *)t, struct pmd_drv_timer_list, impl.words);

	timer->function(timer->data);
}

void pmd_kernel_init_timer_key(struct pmd_drv_timer_list *timer, const char *name, struct pmd_drv_lock_class_key *key)
{
	unsigned long flags;
	int i;

	(void)name;
	(void)key;
	timer->expires = 0;
	timer_setup(pmd_kernel_timer(timer), pmd_timer_expired, 0);
	spin_lock_irqsave(&pmd_timers_lock, flags);
	for (i = 0; i < PMD_GLUE_TIMERS; i++) {
		if (pmd_timers[i] == timer || pmd_timers[i] == NULL) {
			pmd_timers[i] = timer;
			break;
		}
	}
	spin_unlock_irqrestore(&pmd_timers_lock, flags);
	WARN(i == PMD_GLUE_TIMERS, "pmd_dev: more than %d timers\n", PMD_GLUE_TIMERS);
}

int pmd_kernel_mod_timer(struct pmd_drv_timer_list *timer, unsigned long expires)
{
	timer->expires = expires;
	return mod_timer(pmd_kernel_timer(timer), expires);
}

int pmd_kernel_del_timer_sync(struct pmd_drv_timer_list *timer)
{
	pmd_glue_might_sleep("del_timer_sync");
	return del_timer_sync(pmd_kernel_timer(timer));
}

unsigned long pmd_kernel_msecs_to_jiffies(const unsigned int m)
{
	return msecs_to_jiffies(m);
}

unsigned long pmd_kernel_platform_jiffies(void)
{
	return jiffies;
}

void pmd_glue_timer_leftovers(const char *when)
{
	int i;

	for (i = 0; i < PMD_GLUE_TIMERS; i++) {
		struct pmd_drv_timer_list *timer = pmd_timers[i];

		if (timer == NULL)
			continue;
		if (WARN(timer_pending(pmd_kernel_timer(timer)), "pmd_dev: timer left pending at %s\n", when))
			del_timer_sync(pmd_kernel_timer(timer));
		pmd_timers[i] = NULL;
	}
}
