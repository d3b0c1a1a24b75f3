// SPDX-License-Identifier: GPL-2.0-only
// The driver's mutex on the kernel's. The kernel's mutex grows with its lock debugging (lockdep
// makes it three times the size), so it is not kept in the driver's record, whose room is fixed
// by the driver's headers: the glue keeps it in a slot of its own, and the record's room holds
// only the slot's address.
#include <linux/bug.h>
#include <linux/mutex.h>
#include <linux/spinlock.h>

#include "kernel/linux/pmd_dev/pmd_glue.h"

/* The driver has one mutex; the rest are spare. */
#define PMD_GLUE_MUTEXES 4

struct pmd_glue_mutex {
	struct pmd_drv_mutex *owner;
	struct mutex lock; /* the driver's mutex itself, in the kernel's layout */
};

static struct pmd_glue_mutex pmd_mutexes[PMD_GLUE_MUTEXES];
static DEFINE_SPINLOCK(pmd_mutexes_lock);
static struct lock_class_key pmd_mutex_class;

static_assert(sizeof(struct pmd_glue_mutex *) <= sizeof(((struct pmd_drv_mutex *)0)->impl),
	      "the record's room holds the slot's address");

static struct pmd_glue_mutex **pmd_mutex_slot(struct pmd_drv_mutex *lock)
{
	return (struct pmd_glue_mutex **)lock->impl.bytes;
}

static struct mutex *pmd_kernel_mutex(struct pmd_drv_mutex *lock)
{
	struct pmd_glue_mutex *slot = *pmd_mutex_slot(lock);

	if (WARN_ONCE(!slot, "pmd_dev: mutex %s used before its init\n", lock->name))
		return NULL;
	return &slot->lock;
}

void pmd_kernel___mutex_init(struct pmd_drv_mutex *lock, const char *name,
			     struct pmd_drv_lock_class_key *key)
{
	struct pmd_glue_mutex *slot = NULL;
	int i;

	(void)key;
	lock->name = name;
	spin_lock(&pmd_mutexes_lock);
	for (i = 0; i < PMD_GLUE_MUTEXES && !slot; i++) {
		if (pmd_mutexes[i].owner == lock || !pmd_mutexes[i].owner)
			slot = &pmd_mutexes[i];
	}
	if (slot)
		slot->owner = lock;
	spin_unlock(&pmd_mutexes_lock);
	*pmd_mutex_slot(lock) = slot;
	if (WARN(!slot, "pmd_dev: more than %d mutexes\n", PMD_GLUE_MUTEXES))
		return;
	__mutex_init(&slot->lock, name, &pmd_mutex_class);
}

void pmd_kernel_mutex_lock(struct pmd_drv_mutex *lock)
{
	struct mutex *m = pmd_kernel_mutex(lock);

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
