// Kernel threads and wait queues. The driver's queue head holds the kernel's queue head, and its
// wait entry the kernel's wait entry; the entry is set up at its first wait, as the driver zeroes
// it before that.
#include <linux/bug.h>
#include <linux/err.h>
#include <linux/kernel.h>
#include <linux/kthread.h>
#include <linux/sched.h>
#include <linux/wait.h>

#include "kernel/linux/pmd_dev/pmd_glue.h"

static_assert(sizeof(struct wait_queue_head) <= sizeof(((struct pmd_drv_wait_queue_head *)0)->lock),
	      "the kernel's queue head fits");
static_assert(sizeof(struct wait_queue_entry) <= sizeof(((struct pmd_drv_wait_queue_entry *)0)->impl),
	      "the kernel's wait entry fits");

static struct lock_class_key pmd_queue_class;
static atomic_t pmd_threads = ATOMIC_INIT(0);

static struct wait_queue_head *pmd_kernel_queue(struct pmd_drv_wait_queue_head *q)
{
	return (struct wait_queue_head *)q->lock.bytes;
}

static struct wait_queue_entry *pmd_kernel_entry(struct pmd_drv_wait_queue_entry *wait)
{
	struct wait_queue_entry *entry = (struct wait_queue_entry *)wait->impl.words;

	if (entry->func == NULL)
		init_wait_entry(entry, 0);
	return entry;
}

struct task_struct *pmd_kernel_kthread_create_on_node(int (*threadfn)(void *data), void *data, int node,
						      const char namefmt[], ...)
{
	struct task_struct *task;
	char name[TASK_COMM_LEN];
	va_list args;

	pmd_glue_might_sleep("kthread_create_on_node");
	va_start(args, namefmt);
	vsnprintf(name, sizeof name, namefmt, args);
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

void pmd_kernel_schedule(void)
{
	pmd_glue_might_sleep("schedule");
	schedule();
}

void pmd_kernel___init_waitqueue_head(struct pmd_drv_wait_queue_head *q, const char *name,
				      struct pmd_drv_lock_class_key *key)
{
	(void)key;
	q->first = NULL;
	q->name = name;
	__init_waitqueue_head(pmd_kernel_queue(q), name, &pmd_queue_class);
}

void pmd_kernel_prepare_to_wait(struct pmd_drv_wait_queue_head *q, struct pmd_drv_wait_queue_entry *wait, int state)
{
	prepare_to_wait(pmd_kernel_queue(q), pmd_kernel_entry(wait), state);
}

void pmd_kernel_finish_wait(struct pmd_drv_wait_queue_head *q, struct pmd_drv_wait_queue_entry *wait)
{
	finish_wait(pmd_kernel_queue(q), pmd_kernel_entry(wait));
}

void pmd_kernel___wake_up(struct pmd_drv_wait_queue_head *q, unsigned int mode, int nr_exclusive, void *key)
{
	__wake_up(pmd_kernel_queue(q), mode, nr_exclusive, key);
}

void pmd_glue_thread_leftovers(const char *when)
{
	int left = atomic_read(&pmd_threads);

	WARN(left != 0, "pmd_dev: %d kernel threads left at %s\n", left, when);
}
