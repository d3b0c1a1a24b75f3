/* The kernel log. A leading "<N>" sets the line's level; without it the default level applies.
 * A text that does not end in a newline is continued by the next call. */
#ifndef PMD_PLATFORM_KERNEL_LOG_H
#define PMD_PLATFORM_KERNEL_LOG_H

#include "kernel_types.h"

PMD_C_BEGIN
int printk(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
PMD_C_END

#endif
