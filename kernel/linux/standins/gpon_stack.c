// SPDX-License-Identifier: GPL-2.0-only
// pmd_gpon_standin.ko, the GPON stack's stand-in for a board without one of its own: it keeps the
// PMD callback and, after each wrapper call from the alarm interrupt, runs it from a work item, a
// context that may sleep. The wrapper runs in hard interrupt context, so the lock it shares with
// the work item is a raw spinlock, which stays a spinning lock on PREEMPT_RT.
// /sys/kernel/debug/pmd_gpon/callback_runs counts the callback's runs.
//
// The callback's module never runs it across its own unload. The callback's owner is the module
// whose init handed it over, known once that module is live (its MODULE_STATE_LIVE notification);
// from then on each run holds a reference on the owner (try_module_get), so the owner's unload
// cannot begin while a run is under way (delete_module refuses it, EWOULDBLOCK, and the user tries
// again), and no run begins once the unload has (try_module_get fails from MODULE_STATE_GOING
// on: the run is dropped). A run that began while the owner was still loading took no reference:
// the LIVE notification waits for it, before the load drops its own reference and an unload can
// begin. A load that fails, whose module the kernel frees with no regard to references, has its
// callback taken back, and a run still under way waited for, at MODULE_STATE_GOING, before the
// module's code goes.
//
// Contexts: p_handle_assign_pmd_callback in process context (the driver's load);
// _pmd_gpon_isr_wrapper in hard interrupt context (or the interrupt's thread); the work item and
// the module notifier in process context. try_module_get and module_put take no lock.
#include <linux/debugfs.h>
#include <linux/export.h>
#include <linux/module.h>
#include <linux/notifier.h>
#include <linux/spinlock.h>
#include <linux/workqueue.h>

#include "driver/platform/gpon_stack.h"

static DEFINE_RAW_SPINLOCK(pmd_gpon_lock);
static pmd_gpon_callback_t pmd_gpon_callback;
static struct module *pmd_gpon_owner; /* the callback's module once it is live, else NULL */
static unsigned int pmd_gpon_queued;
static u64 pmd_gpon_runs;

static void pmd_gpon_run(struct work_struct *work)
{
	for (;;) {
		pmd_gpon_callback_t callback;
		struct module *owner;
		unsigned long flags;

		raw_spin_lock_irqsave(&pmd_gpon_lock, flags);
		if (pmd_gpon_queued == 0) {
			raw_spin_unlock_irqrestore(&pmd_gpon_lock, flags);
			return;
		}
		pmd_gpon_queued--;
		callback = pmd_gpon_callback;
		owner = pmd_gpon_owner;
		raw_spin_unlock_irqrestore(&pmd_gpon_lock, flags);
		if (!callback)
			continue;
		/* The owner's unload has begun: dropped. The owner's record stays while this
		 * work runs, as its MODULE_STATE_GOING notification waits for it.
		 */
		if (owner && !try_module_get(owner))
			continue;
		callback();
		/* Put before the run is counted: one who saw the count may unload the owner. */
		if (owner)
			module_put(owner);
		raw_spin_lock_irqsave(&pmd_gpon_lock, flags);
		pmd_gpon_runs++;
		raw_spin_unlock_irqrestore(&pmd_gpon_lock, flags);
	}
}

static DECLARE_WORK(pmd_gpon_work, pmd_gpon_run);

int p_handle_assign_pmd_callback(pmd_gpon_callback_t callback)
{
	unsigned long flags;

	raw_spin_lock_irqsave(&pmd_gpon_lock, flags);
	pmd_gpon_callback = callback;
	pmd_gpon_owner = NULL;
	raw_spin_unlock_irqrestore(&pmd_gpon_lock, flags);
	return 0;
}
EXPORT_SYMBOL(p_handle_assign_pmd_callback);

/* Called from the alarm interrupt: queues the callback and returns at once. */
int _pmd_gpon_isr_wrapper(int irq, unsigned long param)
{
	unsigned long flags;

	(void)irq;
	(void)param;
	raw_spin_lock_irqsave(&pmd_gpon_lock, flags);
	pmd_gpon_queued++;
	raw_spin_unlock_irqrestore(&pmd_gpon_lock, flags);
	schedule_work(&pmd_gpon_work);
	return 0;
}
EXPORT_SYMBOL(_pmd_gpon_isr_wrapper);

static int pmd_gpon_runs_get(void *data, u64 *val)
{
	unsigned long flags;

	raw_spin_lock_irqsave(&pmd_gpon_lock, flags);
	*val = pmd_gpon_runs;
	raw_spin_unlock_irqrestore(&pmd_gpon_lock, flags);
	return 0;
}
DEFINE_DEBUGFS_ATTRIBUTE(pmd_gpon_runs_fops, pmd_gpon_runs_get, NULL, "%llu\n");

static void pmd_gpon_withdraw(struct module *mod)
{
	unsigned long flags;

	raw_spin_lock_irqsave(&pmd_gpon_lock, flags);
	if (pmd_gpon_callback && within_module((unsigned long)pmd_gpon_callback, mod)) {
		pmd_gpon_callback = NULL;
		pmd_gpon_owner = NULL;
		pmd_gpon_queued = 0;
	}
	raw_spin_unlock_irqrestore(&pmd_gpon_lock, flags);
	flush_work(&pmd_gpon_work);
}

/* The module whose init handed the callback over is live: its runs hold a reference on it from
 * now on, and one that began without is waited for.
 */
static void pmd_gpon_adopt(struct module *mod)
{
	unsigned long flags;
	bool adopted = false;

	raw_spin_lock_irqsave(&pmd_gpon_lock, flags);
	if (pmd_gpon_callback && !pmd_gpon_owner &&
	    within_module((unsigned long)pmd_gpon_callback, mod)) {
		pmd_gpon_owner = mod;
		adopted = true;
	}
	raw_spin_unlock_irqrestore(&pmd_gpon_lock, flags);
	if (adopted)
		flush_work(&pmd_gpon_work);
}

static int pmd_gpon_module_event(struct notifier_block *nb, unsigned long state, void *data)
{
	if (state == MODULE_STATE_LIVE)
		pmd_gpon_adopt(data);
	else if (state == MODULE_STATE_GOING)
		pmd_gpon_withdraw(data);
	return NOTIFY_OK;
}

static struct notifier_block pmd_gpon_module_nb = {
	.notifier_call = pmd_gpon_module_event,
};

static struct dentry *pmd_gpon_debugfs;

static int __init pmd_gpon_init(void)
{
	int rc = register_module_notifier(&pmd_gpon_module_nb);

	if (rc != 0)
		return rc;
	pmd_gpon_debugfs = debugfs_create_dir("pmd_gpon", NULL);
	debugfs_create_file_unsafe("callback_runs", 0400, pmd_gpon_debugfs, NULL,
				   &pmd_gpon_runs_fops);
	return 0;
}

static void __exit pmd_gpon_exit(void)
{
	debugfs_remove_recursive(pmd_gpon_debugfs);
	unregister_module_notifier(&pmd_gpon_module_nb);
	cancel_work_sync(&pmd_gpon_work);
}

module_init(pmd_gpon_init);
module_exit(pmd_gpon_exit);

MODULE_DESCRIPTION("GPON stack stand-in for the PMD driver: the alarm callback, run from a work item");
MODULE_LICENSE("GPL");
MODULE_VERSION(PMD_MODULE_VERSION);
