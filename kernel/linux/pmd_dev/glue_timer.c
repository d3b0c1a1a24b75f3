// SPDX-License-Identifier: GPL-2.0-only
// The driver's timers on the kernel's, calling the driver's handler with its data as the
// driver's kernel did. The kernel's timer is kept in a slot of the glue's (pmd_glue.h), whose
// address the driver's record holds in its room; the slots are also how a timer left pending at
// unload is found before its code goes.
#include <linux/bug.h>
#include <linux/jiffies.h>
#include <linux/kernel.h>
#include <linux/timer.h>

#include "kernel/linux/pmd_dev/pmd_glue.h"

static struct timer_list pmd_timers[PMD_GLUE_SLOTS];
static struct pmd_glue_slots pmd_timer_slots = PMD_GLUE_SLOTS_INIT(pmd_timer_slots, "timers");

static_assert(sizeof(struct timer_list *) <= sizeof(((struct pmd_drv_timer_list *)0)->impl),
	      "the record's room holds the slot's address");

static struct timer_list **pmd_timer_slot(struct pmd_drv_timer_list *timer)
{
	return (struct timer_list **)timer->impl.words;
}

static struct timer_list *pmd_kernel_timer(struct pmd_drv_timer_list *timer)
{
	struct timer_list *t = *pmd_timer_slot(timer);

	WARN_ONCE(!t, "pmd_dev: timer used before its init\n");
	return t;
}

static void pmd_timer_expired(struct timer_list *t)
{
	struct pmd_drv_timer_list *timer = READ_ONCE(pmd_timer_slots.owner[t - pmd_timers]);

	timer->function(timer->data);
}

void pmd_kernel_init_timer_key(struct pmd_drv_timer_list *timer, const char *name,
			       struct pmd_drv_lock_class_key *key)
{
	int slot;

	(void)name;
	(void)key;
	timer->expires = 0;
	slot = pmd_glue_slot_take(&pmd_timer_slots, timer);
	*pmd_timer_slot(timer) = slot < 0 ? NULL : &pmd_timers[slot];
	if (slot >= 0)
		timer_setup(&pmd_timers[slot], pmd_timer_expired, 0);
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

	for (i = 0; i < PMD_GLUE_SLOTS; i++) {
		struct pmd_drv_timer_list *owner = pmd_timer_slots.owner[i];

		if (!owner)
			continue;
		if (WARN(timer_pending(&pmd_timers[i]), "pmd_dev: timer left pending at %s\n",
			 when))
			del_timer_sync(&pmd_timers[i]);
		*pmd_timer_slot(owner) = NULL;
		pmd_glue_slot_free(&pmd_timer_slots, i);
	}
}
