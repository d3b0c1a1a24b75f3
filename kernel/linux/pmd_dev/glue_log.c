// SPDX-License-Identifier: GPL-2.0-only
// printk as the driver knows it: a leading "<N>" sets the line's level, and a text that does not
// end in a newline is continued by the next call. This kernel takes neither: its levels are
// KERN_SOH sequences, and a record is closed as soon as another caller's record comes, so a line
// written in pieces would be cut wherever another context logs between them.
//
// So a line is printed whole, as one record: the pieces of a line that is not yet ended wait in
// a slot of their caller's until the piece that ends it, as printk tells callers apart (a task by
// itself, any other context by its CPU and kind). Any number of callers may each have a line
// open at once, up to the slots; a caller finding none free, or a line longer than its slot,
// has what it holds printed at once and goes on as printk's own continuation would.
#include <linux/kernel.h>
#include <linux/preempt.h>
#include <linux/printk.h>
#include <linux/sched.h>
#include <linux/smp.h>
#include <linux/spinlock.h>
#include <linux/string.h>

#include "kernel/linux/pmd_dev/pmd_glue.h"

/* The level goes in as an argument: printk takes a record's level from the start of its text. */
static const char *const pmd_levels[] = {
	KERN_EMERG, KERN_ALERT, KERN_CRIT, KERN_ERR,
	KERN_WARNING, KERN_NOTICE, KERN_INFO, KERN_DEBUG,
};

/* The driver's longest line is a register dump's; a line this long would be cut by printk too. */
#define PMD_LOG_LINE_MAX 256
#define PMD_LOG_OPEN_LINES 8

struct pmd_log_line {
	unsigned long caller; /* 0: free; otherwise only its caller touches the rest */
	int level;
	size_t len;
	char text[PMD_LOG_LINE_MAX];
};

/* The slots' owners change under the lock; a slot's text is its owner's alone. Taken in any
 * context, the alarm's hard interrupt included: a raw spinlock, with interrupts off.
 */
static DEFINE_RAW_SPINLOCK(pmd_log_lock);
static struct pmd_log_line pmd_log_lines[PMD_LOG_OPEN_LINES];

/* Who is writing: the task, or outside any task the CPU and the kind of context, which cannot
 * be interrupted by itself. Task pointers are aligned, so the low bit tells the two apart.
 */
static unsigned long pmd_log_caller(void)
{
	if (in_task())
		return (unsigned long)current;
	return 1UL | (unsigned long)raw_smp_processor_id() << 4 | (in_nmi() ? 8 : 0) |
	       (in_hardirq() ? 4 : 0) | (in_serving_softirq() ? 2 : 0);
}

/* The caller's open line, or with `take` a free slot made its own; NULL for neither. */
static struct pmd_log_line *pmd_log_line_of(unsigned long caller, bool take)
{
	struct pmd_log_line *line = NULL;
	unsigned long flags;
	int i;

	raw_spin_lock_irqsave(&pmd_log_lock, flags);
	for (i = 0; i < PMD_LOG_OPEN_LINES && !line; i++)
		if (pmd_log_lines[i].caller == caller)
			line = &pmd_log_lines[i];
	for (i = 0; i < PMD_LOG_OPEN_LINES && !line && take; i++)
		if (pmd_log_lines[i].caller == 0) {
			line = &pmd_log_lines[i];
			line->caller = caller;
			line->len = 0;
		}
	raw_spin_unlock_irqrestore(&pmd_log_lock, flags);
	return line;
}

/* The record's level, which printk reads from the start of its text. */
static const char *pmd_log_level(int level)
{
	return level == LOGLEVEL_DEFAULT ? KERN_DEFAULT : pmd_levels[level];
}

/* Prints what the line holds, as one record, and gives its slot back. */
static int pmd_log_line_end(struct pmd_log_line *line)
{
	int n = printk("%s%s", pmd_log_level(line->level), line->text);
	unsigned long flags;

	raw_spin_lock_irqsave(&pmd_log_lock, flags);
	line->caller = 0;
	raw_spin_unlock_irqrestore(&pmd_log_lock, flags);
	return n;
}

int pmd_kernel_printk(const char *fmt, ...)
{
	const unsigned long caller = pmd_log_caller();
	int level = LOGLEVEL_DEFAULT;
	struct pmd_log_line *line;
	struct va_format vaf;
	bool ends;
	size_t len;
	va_list args;
	int n;

	if (fmt[0] == '<' && fmt[1] >= '0' && fmt[1] <= '7' && fmt[2] == '>') {
		level = fmt[1] - '0';
		fmt += 3;
	}
	len = strlen(fmt);
	ends = len == 0 || fmt[len - 1] == '\n';
	line = pmd_log_line_of(caller, false);
	/* A piece with a level of its own starts a line: what the caller had open ends here. */
	if (line && level != LOGLEVEL_DEFAULT) {
		pmd_log_line_end(line);
		line = NULL;
	}
	if (!line && !ends) {
		line = pmd_log_line_of(caller, true);
		if (line)
			line->level = level;
	}
	va_start(args, fmt);
	if (!line) {
		/* A whole line, or no slot for an open one: straight to the log. */
		vaf.fmt = fmt;
		vaf.va = &args;
		n = printk("%s%pV", pmd_log_level(level), &vaf);
		va_end(args);
		return n;
	}
	n = vsnprintf(line->text + line->len, sizeof(line->text) - line->len, fmt, args);
	va_end(args);
	if (n < 0)
		n = 0;
	line->len = min(line->len + (size_t)n, sizeof(line->text) - 1);
	if (ends || line->len == sizeof(line->text) - 1)
		pmd_log_line_end(line);
	return n;
}

void pmd_glue_log_flush(void)
{
	int i;

	for (i = 0; i < PMD_LOG_OPEN_LINES; i++)
		if (READ_ONCE(pmd_log_lines[i].caller) != 0)
			pmd_log_line_end(&pmd_log_lines[i]);
}
