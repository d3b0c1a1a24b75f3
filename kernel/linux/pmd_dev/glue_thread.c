// SPDX-License-Identifier: GPL-2.0-only
// Kernel threads and wait queues. The kernel's queue head grows with lock debugging, so it is
// kept in a slot of the glue's, whose address the driver's queue head holds in its room. The
// driver's wait entry holds the kernel's wait entry itself, which has no debugging members; the
// entry is set up at its first wait, as the driver zeroes it before that.
#include <linux/bug.h>
#include <linux/delay.h>
#include <linux/err.h>
#include <linux/kernel.h>
#include <linux/kthread.h>
#include <linux/moduleparam.h>
#include <linux/sched.h>
#include <linux/wait.h>

#include "kernel/linux/pmd_dev/pmd_glue.h"

static struct wait_queue_head pmd_queues[PMD_GLUE_SLOTS];
static struct pmd_glue_slots pmd_queue_slots = PMD_GLUE_SLOTS_INIT(pmd_queue_slots, "wait queues");

static_assert(sizeof(struct wait_queue_head *) <=
	      sizeof(((struct pmd_drv_wait_queue_head *)0)->lock),
	      "the queue head's room holds the slot's address");
static_assert(sizeof(struct wait_queue_entry) <=
	      sizeof(((struct pmd_drv_wait_queue_entry *)0)->impl),
	      "the kernel's wait entry fits");

static struct lock_class_key pmd_queue_class;
static atomic_t pmd_threads = ATOMIC_INIT(0);

static struct wait_queue_head **pmd_queue_slot(struct pmd_drv_wait_queue_head *q)
{
	return (struct wait_queue_head **)q->lock.bytes;
}

static struct wait_queue_head *pmd_kernel_queue(struct pmd_drv_wait_queue_head *q)
{
	struct wait_queue_head *head = *pmd_queue_slot(q);

	WARN_ONCE(!head, "pmd_dev: wait queue %s used before its init\n", q->name);
	return head;
}

static struct wait_queue_entry *pmd_kernel_entry(struct pmd_drv_wait_queue_entry *wait)
{
	struct wait_queue_entry *entry = (struct wait_queue_entry *)wait->impl.words;

	if (!entry->func)
		init_wait_entry(entry, 0);
	return entry;
}

#ifdef PMD_GLUE_FAULTS
/* The test build's fault (build-modules makes it as pmd_dev_faults.ko): from this many
 * milliseconds on, kthread_create_on_node fails with -ENOMEM, as it does when memory is short,
 * after waiting that long, so that a test can try the device in the window of a load that fails
 * there. -1: off.
 */
static int fail_thread_create_ms = -1;
module_param(fail_thread_create_ms, int, 0444);
MODULE_PARM_DESC(fail_thread_create_ms, "test build: kernel threads cannot be made, after a wait of this many ms [-1: off]");
#endif

struct task_struct *pmd_kernel_kthread_create_on_node(int (*threadfn)(void *data), void *data,
						      int node, const char namefmt[], ...)
{
	struct task_struct *task;
	char name[TASK_COMM_LEN];
	va_list args;

	pmd_glue_might_sleep("kthread_create_on_node");
#ifdef PMD_GLUE_FAULTS
	if (fail_thread_create_ms >= 0) {
		msleep(fail_thread_create_ms);
		return ERR_PTR(-ENOMEM);
	}
#endif
	va_start(args, namefmt);
	vsnprintf(name, sizeof(name), namefmt, args);
	va_end(args);
	task = kthread_create_on_node(threadfn, data, node, "%s", name);
	if (!IS_ERR(task))
		atomic_inc(&pmd_threads);
	return task;
}

int pmd_kernel_wake_up_process(struct task_struct *task)
{
	return wake_up_process(task);
}

int pmd_kernel_kthread_stop(struct task_struct *task)
{
	pmd_glue_might_sleep("kthread_stop");
	atomic_dec(&pmd_threads);
	return kthread_stop(task);
}

int pmd_kernel_kthread_should_stop(void)
{
	return kthread_should_stop() ? 1 : 0;
}

struct task_struct *pmd_kernel_get_current(void)
{
	return current;
}

/* Called between prepare_to_wait and finish_wait, with the task no longer running: whether the
 * caller may sleep was asked at prepare_to_wait, and schedule() checks its own context.
 */
void pmd_kernel_schedule(void)
{
	schedule();
}

void pmd_kernel___init_waitqueue_head(struct pmd_drv_wait_queue_head *q, const char *name,
				      struct pmd_drv_lock_class_key *key)
{
	int slot;

	(void)key;
	q->first = NULL;
	q->name = name;
	slot = pmd_glue_slot_take(&pmd_queue_slots, q);
	*pmd_queue_slot(q) = slot < 0 ? NULL : &pmd_queues[slot];
	if (slot >= 0)
		__init_waitqueue_head(&pmd_queues[slot], name, &pmd_queue_class);
}

/* Each round of a wait starts here, with the task still running: the place to ask whether it
 * may sleep.
 */
void pmd_kernel_prepare_to_wait(struct pmd_drv_wait_queue_head *q,
				struct pmd_drv_wait_queue_entry *wait, int state)
{
	struct wait_queue_head *head = pmd_kernel_queue(q);

	pmd_glue_might_sleep("prepare_to_wait");
	if (head)
		prepare_to_wait(head, pmd_kernel_entry(wait), state);
}

void pmd_kernel_finish_wait(struct pmd_drv_wait_queue_head *q,
			    struct pmd_drv_wait_queue_entry *wait)
{
	struct wait_queue_head *head = pmd_kernel_queue(q);

	if (head)
		finish_wait(head, pmd_kernel_entry(wait));
}

void pmd_kernel___wake_up(struct pmd_drv_wait_queue_head *q, unsigned int mode, int nr_exclusive,
			  void *key)
{
	struct wait_queue_head *head = pmd_kernel_queue(q);

	if (head)
		__wake_up(head, mode, nr_exclusive, key);
}

void pmd_glue_thread_leftovers(const char *when)
{
	int left = atomic_read(&pmd_threads);

	WARN(left != 0, "pmd_dev: %d kernel threads left at %s\n", left, when);
}
