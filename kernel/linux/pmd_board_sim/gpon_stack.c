// SPDX-License-Identifier: GPL-2.0-only
// The GPON stack stand-in: it keeps the PMD callback and, after each wrapper call from the alarm
// interrupt, runs it from a work item, a context that may sleep. The wrapper runs in hard
// interrupt context, so the lock it shares with the work item is a raw spinlock, which stays a
// spinning lock on PREEMPT_RT.
#include <linux/export.h>
#include <linux/module.h>
#include <linux/spinlock.h>
#include <linux/workqueue.h>

#include "driver/platform/gpon_stack.h"
#include "kernel/linux/pmd_board_sim/board_sim.h"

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

u64 pmd_board_gpon_callback_runs(void)
{
	unsigned long flags;
	u64 n;

	raw_spin_lock_irqsave(&pmd_gpon_lock, flags);
	n = pmd_gpon_runs;
	raw_spin_unlock_irqrestore(&pmd_gpon_lock, flags);
	return n;
}

void pmd_board_gpon_withdraw(struct module *mod)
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

void pmd_board_gpon_exit(void)
{
	cancel_work_sync(&pmd_gpon_work);
}
