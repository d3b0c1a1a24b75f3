// SPDX-License-Identifier: GPL-2.0-only
// The module the kernel loads: the driver's own load and unload routines, with what they leave
// behind checked after them, as the host's loader checks it. Its devices open once the load has
// come up. A load that fails says so in the kernel log, once, with the driver's result: the
// driver's own lines say why where it has one (a missing firmware image), and none where the
// failure was a call's it passes on (the interrupt's connection, the device's registration).
#define pr_fmt(fmt) KBUILD_MODNAME ": " fmt

#include <linux/device.h>
#include <linux/module.h>
#include <linux/printk.h>

#include "driver/control/pmd_ioctl.h"
#include "driver/core/pmd_module.h"
#include "kernel/linux/pmd_dev/pmd_glue.h"

/* Set during the load only, which runs alone. */
static const char *pmd_failed_what;
static int pmd_failed_rc;
static bool pmd_loading;

void pmd_glue_load_failure(const char *what, int rc)
{
	if (pmd_loading && !pmd_failed_what) {
		pmd_failed_what = what;
		pmd_failed_rc = rc;
	}
}

static void pmd_glue_leftovers(const char *when)
{
	pmd_glue_timer_leftovers(when);
	pmd_glue_thread_leftovers(when);
	pmd_glue_chrdev_leftovers(when);
	pmd_glue_alloc_leftovers(when);
	pmd_glue_log_flush();
}

static int __init pmd_glue_init(void)
{
	int rc;

	pmd_glue_selftest();
	pmd_loading = true;
	rc = pmd_kernel_init_module();
	pmd_loading = false;
	if (rc != 0) {
		pmd_glue_leftovers("failed load");
		if (pmd_failed_what)
			pr_err("load failed: the driver's init returned %d (%s: %d)\n", rc,
			       pmd_failed_what, pmd_failed_rc);
		else
			pr_err("load failed: the driver's init returned %d\n", rc);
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
