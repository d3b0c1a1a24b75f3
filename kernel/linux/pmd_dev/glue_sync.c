// SPDX-License-Identifier: GPL-2.0-only
// The driver's mutex on the kernel's, kept in a slot of the glue's (pmd_glue.h), whose address the
// driver's record holds in its room.
#include <linux/bug.h>
#include <linux/mutex.h>

#include "kernel/linux/pmd_dev/pmd_glue.h"

// Init ties a driver's record to the kernel mutex at its slot's index and leaves that mutex's
// address in the record; lock and unlock follow the address without searching the slots.
static struct mutex pmd_mutexes[PMD_GLUE_SLOTS];
static struct pmd_glue_slots pmd_mutex_slots = PMD_GLUE_SLOTS_INIT(pmd_mutex_slots, "mutexes");
static struct lock_class_key pmd_mutex_class;

static_assert(sizeof(struct mutex *) <= sizeof(((struct pmd_drv_mutex *)0)->impl),
	      "the record's room holds the slot's address");

static struct mutex **pmd_mutex_slot(struct pmd_drv_mutex *lock)
{
	return (struct mutex **)lock->impl.bytes;
}

static struct mutex *pmd_kernel_mutex(struct pmd_drv_mutex *lock)
{
	struct mutex *m = *pmd_mutex_slot(lock);

	// Catches a missed init only where the record's room was zeroed beforehand.
	WARN_ONCE(!m, "pmd_dev: mutex %s used before its init\n", lock->name);
	return m;
}

void pmd_kernel___mutex_init(struct pmd_drv_mutex *lock, const char *name,
			     struct pmd_drv_lock_class_key *key)
{
	int slot;

	(void)key;
	lock->name = name;
	slot = pmd_glue_slot_take(&pmd_mutex_slots, lock);
	*pmd_mutex_slot(lock) = slot < 0 ? NULL : &pmd_mutexes[slot];
	// With all four slots owned by other records, slot is -1 and the address NULL: lock and unlock
	// then warn once and return without excluding anyone.
	if (slot >= 0)
		__mutex_init(&pmd_mutexes[slot], name, &pmd_mutex_class);
}

void pmd_kernel_mutex_lock(struct pmd_drv_mutex *lock)
{
	struct mutex *m = pmd_kernel_mutex(lock);

	// Asked before locking, so a wrong context is reported even when the mutex is free.
	pmd_glue_might_sleep("mutex_lock");
	if (m)
		mutex_lock(m);
}

void pmd_kernel_mutex_unlock(struct pmd_drv_mutex *lock)
{
	struct mutex *m = pmd_kernel_mutex(lock);

	if (m)
		mutex_unlock(m);
}
