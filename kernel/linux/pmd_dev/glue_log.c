// printk as the driver knows it: a leading "<N>" sets the line's level, and a text that does not
// end in a newline is continued by the next call. This kernel takes neither: its levels are
// KERN_SOH sequences, and a record is closed unless the next one says KERN_CONT.
#include <linux/atomic.h>
#include <linux/kernel.h>
#include <linux/printk.h>
#include <linux/string.h>

#include "kernel/linux/pmd_dev/pmd_glue.h"

static atomic_t pmd_line_open = ATOMIC_INIT(0);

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
	if (continued) {
		vaf.fmt = fmt;
		vaf.va = &args;
		n = printk(KERN_CONT "%pV", &vaf);
	} else {
		n = vprintk_emit(0, level, NULL, fmt, args);
	}
	va_end(args);
	return n;
}
