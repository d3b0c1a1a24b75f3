// SPDX-License-Identifier: GPL-2.0-only
// External interrupt lines. A line that is connected, enabled and asserted is masked and its
// handler run in hard interrupt context, through an irq_work; it stays masked until
// ext_irq_enable turns it on again.
#include <linux/export.h>
#include <linux/irq_work.h>
#include <linux/module.h>
#include <linux/spinlock.h>

#include "kernel/linux/pmd_board_sim/board_sim.h"

// Turns levels on a table of interrupt lines into handler calls. Setting a level, connecting and
// enabling each change a line's state under pmd_irq_lock and then test whether it is due; a due
// line is flagged and left to one irq_work shared by the whole table. That work scans the lines
// and calls the flagged handlers with the lock released. The level is remembered, so a line
// enabled again while still asserted is delivered again.
struct pmd_irq_line {
	ext_irq_handler_t handler;
	unsigned long param;
	bool enabled;
	bool asserted;
	bool queued;
	u64 deliveries;
};

static DEFINE_RAW_SPINLOCK(pmd_irq_lock);
static struct pmd_irq_line pmd_irq_lines[PMD_BOARD_IRQS];

static void pmd_irq_deliver(struct irq_work *work);
static struct irq_work pmd_irq_work = IRQ_WORK_INIT_HARD(pmd_irq_deliver);

static bool pmd_irq_valid(int irq)
{
	return irq >= 0 && irq < PMD_BOARD_IRQS;
}

/* Under pmd_irq_lock. */
static void pmd_irq_maybe_queue(int irq)
{
	struct pmd_irq_line *line = &pmd_irq_lines[irq];

	if (!line->handler || !line->enabled || !line->asserted || line->queued)
		return;
	// Masking before the handler runs keeps a level that stays asserted from queueing the line
	// over and over.
	line->enabled = false;
	line->queued = true;
	// Queueing work that is already pending does nothing, which is harmless: the scan finds lines
	// by their queued flag.
	irq_work_queue(&pmd_irq_work);
}

static void pmd_irq_deliver(struct irq_work *work)
{
	int irq;

	for (irq = 0; irq < PMD_BOARD_IRQS; irq++) {
		struct pmd_irq_line *line = &pmd_irq_lines[irq];
		ext_irq_handler_t handler;
		unsigned long param;

		// The plain lock suffices because the work runs in hard interrupt context with interrupts
		// off.
		raw_spin_lock(&pmd_irq_lock);
		if (!line->queued) {
			raw_spin_unlock(&pmd_irq_lock);
			continue;
		}
		line->queued = false;
		// Handler and parameter are copied under the lock, as a withdrawal may clear the handler
		// after queueing; NULL then skips the call.
		handler = line->handler;
		param = line->param;
		if (handler)
			line->deliveries++;
		raw_spin_unlock(&pmd_irq_lock);
		// The lock is released by now, so a handler may call ext_irq_enable, which takes it.
		if (handler)
			handler(irq, param);
	}
}

void pmd_board_irq_set_level(int irq, bool asserted)
{
	unsigned long flags;

	if (!pmd_irq_valid(irq))
		return;
	raw_spin_lock_irqsave(&pmd_irq_lock, flags);
	pmd_irq_lines[irq].asserted = asserted;
	pmd_irq_maybe_queue(irq);
	raw_spin_unlock_irqrestore(&pmd_irq_lock, flags);
}

u64 pmd_board_irq_deliveries(int irq)
{
	unsigned long flags;
	u64 n;

	if (!pmd_irq_valid(irq))
		return 0;
	raw_spin_lock_irqsave(&pmd_irq_lock, flags);
	n = pmd_irq_lines[irq].deliveries;
	raw_spin_unlock_irqrestore(&pmd_irq_lock, flags);
	return n;
}

int ext_irq_connect(int irq, unsigned long param, ext_irq_handler_t handler)
{
	unsigned long flags;
	int rc = 0;

	if (!pmd_irq_valid(irq))
		return -EINVAL;
	raw_spin_lock_irqsave(&pmd_irq_lock, flags);
	if (pmd_irq_lines[irq].handler) {
		rc = -EBUSY;
	} else {
		pmd_irq_lines[irq].handler = handler;
		pmd_irq_lines[irq].param = param;
		pmd_irq_lines[irq].enabled = true;
		// A line asserted before the connection is delivered straight away.
		pmd_irq_maybe_queue(irq);
	}
	raw_spin_unlock_irqrestore(&pmd_irq_lock, flags);
	return rc;
}
EXPORT_SYMBOL(ext_irq_connect);

int ext_irq_enable(int irq, int enable)
{
	unsigned long flags;

	if (!pmd_irq_valid(irq))
		return -EINVAL;
	raw_spin_lock_irqsave(&pmd_irq_lock, flags);
	pmd_irq_lines[irq].enabled = enable != 0;
	pmd_irq_maybe_queue(irq);
	raw_spin_unlock_irqrestore(&pmd_irq_lock, flags);
	return 0;
}
EXPORT_SYMBOL(ext_irq_enable);

/* Handlers of a going module are taken off their lines, and one still running is waited for. */
void pmd_board_irq_withdraw(struct module *mod)
{
	unsigned long flags;
	int irq;

	raw_spin_lock_irqsave(&pmd_irq_lock, flags);
	for (irq = 0; irq < PMD_BOARD_IRQS; irq++) {
		struct pmd_irq_line *line = &pmd_irq_lines[irq];

		if (line->handler && within_module((unsigned long)line->handler, mod)) {
			line->handler = NULL;
			line->enabled = false;
		}
	}
	raw_spin_unlock_irqrestore(&pmd_irq_lock, flags);
	// Waiting comes after the unlock, since the work takes the same lock and could not finish
	// otherwise.
	irq_work_sync(&pmd_irq_work);
}
