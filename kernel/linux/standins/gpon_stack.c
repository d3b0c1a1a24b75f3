// SPDX-License-Identifier: GPL-2.0-only
// pmd_gpon_standin.ko, the GPON stack's stand-in for a board without one of its own: it keeps the
// PMD callback and, after each wrapper call from the alarm interrupt, runs it from a work item, a
// context that may sleep. The wrapper runs in hard interrupt context, so the lock it shares with
// the work item is a raw spinlock, which stays a spinning lock on PREEMPT_RT. A callback whose
// module is going is taken back, and one still running waited for, before that module's code
// goes. /sys/kernel/debug/pmd_gpon/callback_runs counts the callback's runs.
//
// Contexts: p_handle_assign_pmd_callback in process context (the driver's load);
// _pmd_gpon_isr_wrapper in hard interrupt context (or the interrupt's thread); the work item and
// the module notifier in process context.
#include <linux/debugfs.h>
#include <linux/export.h>
#include <linux/module.h>
#include <linux/notifier.h>
#include <linux/spinlock.h>
#include <linux/workqueue.h>

#include "driver/platform/gpon_stack.h"

static DEFINE_RAW_SPINLOCK(pmd_gpon_lock);
static pmd_gpon_callback_t pmd_gpon_callback;
static unsigned int pmd_gpon_queued;
static u64 pmd_gpon_runs;

static void pmd_gpon_run(struct work_struct *work)
{
	for (;;) {
		pmd_gpon_callback_t callback;
		unsigned long flags;

		raw_spin_lock_irqsave(&pmd_gpon_lock, flags);
		if (pmd_gpon_queued == 0) {
			raw_spin_unlock_irqrestore(&pmd_gpon_lock, flags);
			return;
		}
		pmd_gpon_queued--;
		callback = pmd_gpon_callback;
		raw_spin_unlock_irqrestore(&pmd_gpon_lock, flags);
		if (!callback)
			continue;
		callback();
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
		pmd_gpon_queued = 0;
	}
	raw_spin_unlock_irqrestore(&pmd_gpon_lock, flags);
	flush_work(&pmd_gpon_work);
}

static int pmd_gpon_module_event(struct notifier_block *nb, unsigned long state, void *data)
{
	if (state == MODULE_STATE_GOING)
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
