// SPDX-License-Identifier: GPL-2.0-only
// The slots the glue keeps the kernel's objects in for the driver's records: one allocator for
// the mutexes, the timers and the wait queues alike (pmd_glue.h: struct pmd_glue_slots).
#include <linux/bug.h>
#include <linux/spinlock.h>

#include "kernel/linux/pmd_dev/pmd_glue.h"

int pmd_glue_slot_take(struct pmd_glue_slots *slots, void *owner)
{
	unsigned long flags;
	int slot = -1;
	int i;

	spin_lock_irqsave(&slots->lock, flags);
	for (i = 0; i < PMD_GLUE_SLOTS && slot < 0; i++) {
		if (slots->owner[i] == owner || !slots->owner[i])
			slot = i;
	}
	if (slot >= 0)
		WRITE_ONCE(slots->owner[slot], owner);
	spin_unlock_irqrestore(&slots->lock, flags);
	WARN(slot < 0, "pmd_dev: more than %d %s\n", PMD_GLUE_SLOTS, slots->kind);
	return slot;
}

void pmd_glue_slot_free(struct pmd_glue_slots *slots, int slot)
{
	unsigned long flags;

	spin_lock_irqsave(&slots->lock, flags);
	WRITE_ONCE(slots->owner[slot], NULL);
	spin_unlock_irqrestore(&slots->lock, flags);
}
