/* The kernel glue of the PMD driver: every kernel service the driver's platform headers declare,
 * under the name pmd_kernel_NAME (kernel_names.list), on the kernel's own services. */
#ifndef PMD_KERNEL_LINUX_PMD_GLUE_H
#define PMD_KERNEL_LINUX_PMD_GLUE_H

#include <linux/types.h>

#include "kernel/linux/pmd_dev/pmd_driver_abi.h"

/* The driver's services may sleep: one called from a context that must not is the driver's
 * bug, and is reported as the kernel's lock debugging would, whether or not that is built in. */
void pmd_glue_might_sleep(const char *operation);

/* What the glue checks at unload and after a failed load: every allocation freed, no timer
 * pending, no thread left, the device region given back. Each leftover is a warning, and is
 * then taken back so that the module's code can go. */
void pmd_glue_alloc_leftovers(const char *when);
void pmd_glue_timer_leftovers(const char *when);
void pmd_glue_thread_leftovers(const char *when);
void pmd_glue_chrdev_leftovers(const char *when);

#endif
