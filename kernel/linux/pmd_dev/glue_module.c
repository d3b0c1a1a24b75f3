// SPDX-License-Identifier: GPL-2.0-only
// The module the kernel loads: the driver's own load and unload routines, with what they leave
// behind checked after them, as the host's loader checks it. Its devices open once the load has
// come up.
#include <linux/device.h>
#include <linux/module.h>

#include "driver/control/pmd_ioctl.h"
#include "driver/core/pmd_module.h"
#include "kernel/linux/pmd_dev/pmd_glue.h"

static void pmd_glue_leftovers(const char *when)
{
	pmd_glue_timer_leftovers(when);
	pmd_glue_thread_leftovers(when);
	pmd_glue_chrdev_leftovers(when);
	pmd_glue_alloc_leftovers(when);
}

static int __init pmd_glue_init(void)
{
	int rc = pmd_kernel_init_module();

	if (rc != 0) {
		pmd_glue_leftovers("failed load");
		return rc;
	}
	pmd_glue_chrdev_up();
	return 0;
}

static void __exit pmd_glue_exit(void)
{
	pmd_kernel_cleanup_module();
	pmd_glue_leftovers("unload");
}

module_init(pmd_glue_init);
module_exit(pmd_glue_exit);

MODULE_DESCRIPTION(PMD_MODULE_DESCRIPTION);
MODULE_LICENSE("GPL");
MODULE_VERSION(PMD_MODULE_VERSION);
/* An open of laser_dev's node while the module is not loaded loads it (the kernel asks modprobe
 * for char-major-239-MINOR).
 */
MODULE_ALIAS_CHARDEV_MAJOR(PMD_DEV_MAJOR);
