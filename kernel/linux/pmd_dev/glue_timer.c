// SPDX-License-Identifier: GPL-2.0-only
// The driver's timers on the kernel's, calling the driver's handler with its data as the
// driver's kernel did. The kernel's timer grows with lock debugging, so it is kept in a slot of
// the glue's, whose address the driver's record holds in its room; the slots are also how a
// timer left pending at unload is found before its code goes.
#include <linux/bug.h>
#include <linux/jiffies.h>
#include <linux/kernel.h>
#include <linux/spinlock.h>
#include <linux/timer.h>

#include "kernel/linux/pmd_dev/pmd_glue.h"

#define PMD_GLUE_TIMERS 4

struct pmd_glue_timer {
	struct pmd_drv_timer_list *owner;
	struct timer_list timer;
};

static struct pmd_glue_timer pmd_timers[PMD_GLUE_TIMERS];
static DEFINE_SPINLOCK(pmd_timers_lock);

static_assert(sizeof(struct pmd_glue_timer *) <= sizeof(((struct pmd_drv_timer_list *)0)->impl),
	      "the record's room holds the slot's address");

static struct pmd_glue_timer **pmd_timer_slot(struct pmd_drv_timer_list *timer)
{
	return (struct pmd_glue_timer **)timer->impl.words;
}

static struct timer_list *pmd_kernel_timer(struct pmd_drv_timer_list *timer)
{
	struct pmd_glue_timer *slot = *pmd_timer_slot(timer);

	if (WARN_ONCE(!slot, "pmd_dev: timer used before its init\n"))
		return NULL;
	return &slot->timer;
}

static void pmd_timer_expired(struct timer_list *t)
{
	struct pmd_glue_timer *slot = container_of(t, struct pmd_glue_timer, timer);
	struct pmd_drv_timer_list *timer = READ_ONCE(slot->owner);

	timer->function(timer->data);
}

void pmd_kernel_init_timer_key(struct pmd_drv_timer_list *timer, const char *name,
			       struct pmd_drv_lock_class_key *key)
{
	struct pmd_glue_timer *slot = NULL;
	unsigned long flags;
	int i;

	(void)name;
	(void)key;
	timer->expires = 0;
	spin_lock_irqsave(&pmd_timers_lock, flags);
	for (i = 0; i < PMD_GLUE_TIMERS && !slot; i++) {
		if (pmd_timers[i].owner == timer || !pmd_timers[i].owner)
			slot = &pmd_timers[i];
	}
	if (slot)
		slot->owner = timer;
	spin_unlock_irqrestore(&pmd_timers_lock, flags);
	*pmd_timer_slot(timer) = slot;
	if (WARN(!slot, "pmd_dev: more than %d timers\n", PMD_GLUE_TIMERS))
		return;
	timer_setup(&slot->timer, pmd_timer_expired, 0);
}

int pmd_kernel_mod_timer(struct pmd_drv_timer_list *timer, unsigned long expires)
{
	struct timer_list *t = pmd_kernel_timer(timer);

	timer->expires = expires;
	return t ? mod_timer(t, expires) : 0;
}

int pmd_kernel_del_timer_sync(struct pmd_drv_timer_list *timer)
{
	struct timer_list *t = pmd_kernel_timer(timer);

	pmd_glue_might_sleep("del_timer_sync");
	return t ? del_timer_sync(t) : 0;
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
		struct pmd_glue_timer *slot = &pmd_timers[i];

		if (!slot->owner)
			continue;
		if (WARN(timer_pending(&slot->timer), "pmd_dev: timer left pending at %s\n", when))
			del_timer_sync(&slot->timer);
		*pmd_timer_slot(slot->owner) = NULL;
		slot->owner = NULL;
	}
}
