// SPDX-License-Identifier: GPL-2.0-only
// printk as the driver knows it: a leading "<N>" sets the line's level, and a text that does not
// end in a newline is continued by the next call. This kernel takes neither: its levels are
// KERN_SOH sequences, and a record is closed unless the next one says KERN_CONT.
#include <linux/atomic.h>
#include <linux/kernel.h>
#include <linux/printk.h>
#include <linux/string.h>

#include "kernel/linux/pmd_dev/pmd_glue.h"

static atomic_t pmd_line_open = ATOMIC_INIT(0);

/* The level goes in as an argument: printk takes a record's level from the start of its text. */
static const char *const pmd_levels[] = {
	KERN_EMERG, KERN_ALERT, KERN_CRIT, KERN_ERR, KERN_WARNING, KERN_NOTICE, KERN_INFO, KERN_DEBUG,
};

int pmd_kernel_printk(const char *fmt, ...)
{
	int level = LOGLEVEL_DEFAULT;
	struct va_format vaf;
	bool continued;
	size_t len;
	va_list args;
	int n;

	if (fmt[0] == '<' && fmt[1] >= '0' && fmt[1] <= '7' && fmt[2] == '>') {
		level = fmt[1] - '0';
		fmt += 3;
	}
	continued = level == LOGLEVEL_DEFAULT && atomic_read(&pmd_line_open);
	len = strlen(fmt);
	atomic_set(&pmd_line_open, len > 0 && fmt[len - 1] != '\n');
	va_start(args, fmt);
	vaf.fmt = fmt;
	vaf.va = &args;
	if (continued)
		n = printk(KERN_CONT "%pV", &vaf);
	else if (level == LOGLEVEL_DEFAULT)
		n = printk("%pV", &vaf);
	else
		n = printk("%s%pV", pmd_levels[level], &vaf);
	va_end(args);
	return n;
}
