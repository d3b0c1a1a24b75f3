// SPDX-License-Identifier: GPL-2.0-only
// Zero-filled allocation and the user copies.
#include <linux/atomic.h>
#include <linux/bug.h>
#include <linux/hardirq.h>
#include <linux/irqflags.h>
#include <linux/kernel.h>
#include <linux/preempt.h>
#include <linux/slab.h>
#include <linux/uaccess.h>

#include "kernel/linux/pmd_dev/pmd_glue.h"

static atomic_long_t pmd_outstanding = ATOMIC_LONG_INIT(0);

/* A kernel with CONFIG_DEBUG_ATOMIC_SLEEP reports this itself, at might_sleep(); one without is
 * told once, so that a driver bug on a busy path does not flood the log.
 */
void pmd_glue_might_sleep(const char *operation)
{
	might_sleep();
	if (!IS_ENABLED(CONFIG_DEBUG_ATOMIC_SLEEP))
		WARN_ONCE(in_interrupt() || in_atomic() || irqs_disabled(),
			  "pmd_dev: %s called from a context that must not sleep\n", operation);
}

void *pmd_kernel_kzalloc(size_t size, unsigned int flags)
{
	void *p;

	pmd_glue_might_sleep("kzalloc(GFP_KERNEL)");
	WARN_ONCE(flags != PMD_DRV_GFP_KERNEL, "pmd_dev: allocation flags %#x\n", flags);
	p = kzalloc(size, GFP_KERNEL);
	if (p)
		atomic_long_inc(&pmd_outstanding);
	return p;
}

void pmd_kernel_kfree(const void *ptr)
{
	if (!ptr)
		return;
	atomic_long_dec(&pmd_outstanding);
	kfree(ptr);
}

void pmd_glue_alloc_leftovers(const char *when)
{
	long left = atomic_long_read(&pmd_outstanding);

	WARN(left != 0, "pmd_dev: %ld allocations not freed at %s\n", left, when);
}

unsigned long pmd_kernel_copy_from_user(void *to, const void *from, unsigned long n)
{
	pmd_glue_might_sleep("copy_from_user");
	return copy_from_user(to, (const void __user *)from, n);
}

unsigned long pmd_kernel_copy_to_user(void *to, const void *from, unsigned long n)
{
	pmd_glue_might_sleep("copy_to_user");
	return copy_to_user((void __user *)to, from, n);
}
