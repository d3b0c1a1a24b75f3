// The driver's mutex: the kernel's mutex, kept in the room the driver's record leaves it.
#include <linux/build_bug.h>
#include <linux/mutex.h>

#include "kernel/linux/pmd_dev/pmd_glue.h"

static_assert(sizeof(struct mutex) <= sizeof(((struct pmd_drv_mutex *)0)->impl), "the kernel's mutex fits");

static struct lock_class_key pmd_mutex_class;

static struct mutex *pmd_kernel_mutex(struct pmd_drv_mutex *lock)
{
	return (struct mutex *)lock->impl.bytes;
}

void pmd_kernel___mutex_init(struct pmd_drv_mutex *lock, const char *name, struct pmd_drv_lock_class_key *key)
{
	(void)key;
	lock->name = name;
	__mutex_init(pmd_kernel_mutex(lock), name, &pmd_mutex_class);
}

void pmd_kernel_mutex_lock(struct pmd_drv_mutex *lock)
{
	pmd_glue_might_sleep("mutex_lock");
	mutex_lock(pmd_kernel_mutex(lock));
}

void pmd_kernel_mutex_unlock(struct pmd_drv_mutex *lock)
{
	mutex_unlock(pmd_kernel_mutex(lock));
}
