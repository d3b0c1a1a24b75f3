// SPDX-License-Identifier: GPL-2.0-only
// The board's hardware module: its chip profile and the way it runs as parameters, its controls
// in debugfs, and its two devices, the GPIO controller and the I2C adapter. Where the device tree
// describes them (the Malta kernel's does) the platform devices are the tree's; elsewhere the
// module makes them.
#include <linux/debugfs.h>
#include <linux/fs.h>
#include <linux/kernel.h>
#include <linux/mod_devicetable.h>
#include <linux/module.h>
#include <linux/moduleparam.h>
#include <linux/of.h>
#include <linux/platform_device.h>

#define PMD_PROFILE_DEFINE
#include "kernel/linux/virtual_board/pmd_board_hw/board_hw.h"

// Builds the virtual board when the module loads and takes it down when it unloads. Loading goes
// from the bottom up: the profile check, the chip model, the GPIO controller's node, driver and
// device, the same for the I2C adapter, and last the debugfs files. Unloading goes the other way,
// and a failed load undoes only the steps that had succeeded. The debugfs handlers keep no state
// and take no lock here: each passes its value to or from the chip, GPIO or I2C code.
bool pmd_board_pmd_node;
// Mode 0444 leaves the choice readable in sysfs but fixed once the module has loaded.
module_param_named(pmd_node, pmd_board_pmd_node, bool, 0444);
#define PMD_NODE_DESC "describe the PMD as a device on the bus, through a firmware node, for the " \
	"device model's board support (pmd_bsp); off: the bare bus, for pmd_board_sim's exports [0]"
MODULE_PARM_DESC(pmd_node, PMD_NODE_DESC);

static struct dentry *pmd_board_debugfs;

/* Writing 1 raises the PMD's alarm; reading gives the pin's level. */
static int pmd_alarm_get(void *data, u64 *val)
{
	*val = pmd_board_chip_alarm();
	return 0;
}

static int pmd_alarm_set(void *data, u64 val)
{
	// A write of 0 is refused too: this file can raise the alarm but not clear it.
	if (val != 1)
		return -EINVAL;
	pmd_board_chip_raise_alarm();
	return 0;
}
DEFINE_DEBUGFS_ATTRIBUTE(pmd_alarm_fops, pmd_alarm_get, pmd_alarm_set, "%llu\n");

/* The hold on the alarm's acknowledge: writing 1 arms it, 0 releases; reading gives 0 (off),
 * 1 (armed) or 2 (an acknowledge held on the wire).
 */
static int pmd_hold_ack_get(void *data, u64 *val)
{
	*val = pmd_board_i2c_ack_hold();
	return 0;
}

static int pmd_hold_ack_set(void *data, u64 val)
{
	// A read may give 2, but 2 cannot be written back: it is a state the bus reaches, not a
	// request.
	if (val > 1)
		return -EINVAL;
	pmd_board_i2c_set_ack_hold(val == 1);
	return 0;
}
DEFINE_DEBUGFS_ATTRIBUTE(pmd_hold_ack_fops, pmd_hold_ack_get, pmd_hold_ack_set, "%llu\n");

static int pmd_deliveries_get(void *data, u64 *val)
{
	*val = pmd_board_gpio_deliveries();
	return 0;
}
// With no set function the attribute is read-only, matching the 0400 mode its file is created
// with.
DEFINE_DEBUGFS_ATTRIBUTE(pmd_deliveries_fops, pmd_deliveries_get, NULL, "%llu\n");

static int pmd_cpu_running_get(void *data, u64 *val)
{
	*val = pmd_board_chip_cpu_running();
	return 0;
}
DEFINE_DEBUGFS_ATTRIBUTE(pmd_cpu_running_fops, pmd_cpu_running_get, NULL, "%llu\n");

static int pmd_firmware_running_get(void *data, u64 *val)
{
	*val = pmd_board_chip_firmware_running();
	return 0;
}
DEFINE_DEBUGFS_ATTRIBUTE(pmd_firmware_running_fops, pmd_firmware_running_get, NULL, "%llu\n");

static int pmd_frames_get(void *data, u64 *val)
{
	// The chip hands out count and digest together under its lock, so the half not wanted still
	// needs somewhere to go. Reading the two files is two separate calls, and a transfer may fall
	// between them: compare a pair only while the bus is idle.
	u64 digest;

	pmd_board_chip_frames(val, &digest);
	return 0;
}
DEFINE_DEBUGFS_ATTRIBUTE(pmd_frames_fops, pmd_frames_get, NULL, "%llu\n");

static int pmd_frames_digest_get(void *data, u64 *val)
{
	u64 seen;

	pmd_board_chip_frames(&seen, val);
	return 0;
}
// Zero-padded to 16 hex digits, so digests compare as text: 0x1f reads as 000000000000001f.
DEFINE_DEBUGFS_ATTRIBUTE(pmd_frames_digest_fops, pmd_frames_digest_get, NULL, "%016llx\n");

static int pmd_gpio_platform_probe(struct platform_device *pdev)
{
	return pmd_board_gpio_probe(pdev);
}

static int pmd_i2c_platform_probe(struct platform_device *pdev)
{
	return pmd_board_i2c_probe(pdev);
}

static const struct of_device_id pmd_gpio_of_ids[] = {
	{ .compatible = PMD_BOARD_GPIO_COMPATIBLE },
	{}
};
MODULE_DEVICE_TABLE(of, pmd_gpio_of_ids);

static const struct platform_device_id pmd_gpio_ids[] = {
	{ .name = PMD_BOARD_GPIO_LABEL },
	{}
};
MODULE_DEVICE_TABLE(platform, pmd_gpio_ids);

// suppress_bind_attrs leaves out the sysfs bind and unbind files, so user space cannot detach the
// controller through them while the adapter's PMD uses its lines.
static struct platform_driver pmd_gpio_driver = {
	.driver = {
		.name = PMD_BOARD_GPIO_LABEL,
		.of_match_table = pmd_gpio_of_ids,
		.suppress_bind_attrs = true,
	},
	.id_table = pmd_gpio_ids,
	.probe = pmd_gpio_platform_probe,
	/* remove_new: the remove that returns nothing, on every kernel listed (6.1 to 6.12). */
	.remove_new = pmd_board_gpio_remove,
};

static const struct of_device_id pmd_i2c_of_ids[] = {
	{ .compatible = PMD_BOARD_I2C_COMPATIBLE },
	{}
};
MODULE_DEVICE_TABLE(of, pmd_i2c_of_ids);

static const struct platform_device_id pmd_i2c_ids[] = {
	{ .name = PMD_BOARD_I2C_NAME },
	{}
};
MODULE_DEVICE_TABLE(platform, pmd_i2c_ids);

static struct platform_driver pmd_i2c_driver = {
	.driver = {
		.name = PMD_BOARD_I2C_NAME,
		.of_match_table = pmd_i2c_of_ids,
		.suppress_bind_attrs = true,
	},
	.id_table = pmd_i2c_ids,
	.probe = pmd_i2c_platform_probe,
	.remove_new = pmd_board_i2c_remove,
};

/* The devices this module makes, where the device tree has none. */
static struct platform_device *pmd_gpio_device;
static struct platform_device *pmd_i2c_device;

// Has three results: NULL when the device tree already describes the device, an ERR_PTR when
// registering fails, else the new device. NULL is not an error to IS_ERR, so callers carry on with
// it.
static struct platform_device *pmd_board_device(const char *name, const char *compatible)
{
	struct device_node *np = of_find_compatible_node(NULL, NULL, compatible);

	if (np) {
		// The search returns the node with a reference held; only its existence matters here, so
		// the reference goes back at once.
		of_node_put(np);
		return NULL;
	}
	// PLATFORM_DEVID_NONE keeps the device's name bare, "pmd-board-gpio" rather than
	// "pmd-board-gpio.0".
	return platform_device_register_simple(name, PLATFORM_DEVID_NONE, NULL, 0);
}

static void pmd_board_devices_exit(void)
{
	// NULL, for a device the tree provides, is accepted here and does nothing; unregistering the
	// driver then unbinds the tree's device.
	platform_device_unregister(pmd_i2c_device);
	platform_driver_unregister(&pmd_i2c_driver);
	platform_device_unregister(pmd_gpio_device);
	platform_driver_unregister(&pmd_gpio_driver);
	pmd_board_node_gpio_exit();
}

/* The controller first: the adapter's PMD takes its reset line and its interrupt from it. */
static int pmd_board_devices_init(void)
{
	int rc;

	rc = pmd_board_node_gpio_init(NULL);
	if (rc != 0)
		return rc;
	// A device from the tree is probed within this call, one made below when it is registered.
	// Either way a probe's error is not returned here: rc tells only of the registration.
	rc = platform_driver_register(&pmd_gpio_driver);
	if (rc != 0)
		goto no_gpio_driver;
	pmd_gpio_device = pmd_board_device(PMD_BOARD_GPIO_LABEL, PMD_BOARD_GPIO_COMPATIBLE);
	if (IS_ERR(pmd_gpio_device)) {
		rc = PTR_ERR(pmd_gpio_device);
		goto no_gpio_device;
	}
	rc = platform_driver_register(&pmd_i2c_driver);
	if (rc != 0)
		goto no_i2c_driver;
	pmd_i2c_device = pmd_board_device(PMD_BOARD_I2C_NAME, PMD_BOARD_I2C_COMPATIBLE);
	if (IS_ERR(pmd_i2c_device)) {
		rc = PTR_ERR(pmd_i2c_device);
		goto no_i2c_device;
	}
	return 0;

// Each label undoes the steps before the one that failed and falls through to the next. If the I2C
// driver fails to register, control enters at no_i2c_driver: the GPIO device, its driver and the
// node go, and the I2C driver is left alone.
no_i2c_device:
	platform_driver_unregister(&pmd_i2c_driver);
no_i2c_driver:
	platform_device_unregister(pmd_gpio_device);
no_gpio_device:
	platform_driver_unregister(&pmd_gpio_driver);
no_gpio_driver:
	pmd_board_node_gpio_exit();
	return rc;
}

static int __init pmd_board_init(void)
{
	int rc;

	rc = pmd_profile_check("pmd_board_hw");
	if (rc != 0)
		return rc;
	// The chip must exist before the devices: once they are registered, a probe or a bus transfer
	// may call into it.
	rc = pmd_board_chip_init();
	if (rc != 0)
		return rc;
	rc = pmd_board_devices_init();
	if (rc != 0) {
		pmd_board_chip_exit();
		return rc;
	}
	// Created last, as the handlers reach into the chip and both devices. The results go
	// unchecked: debugfs calls accept an error pointer as parent, and the board runs without these
	// files.
	pmd_board_debugfs = debugfs_create_dir("pmd_board", NULL);
	debugfs_create_file_unsafe("alarm", 0600, pmd_board_debugfs, NULL, &pmd_alarm_fops);
	debugfs_create_file_unsafe("alarm_deliveries", 0400, pmd_board_debugfs, NULL,
				   &pmd_deliveries_fops);
	debugfs_create_file_unsafe("hold_alarm_ack", 0600, pmd_board_debugfs, NULL,
				   &pmd_hold_ack_fops);
	debugfs_create_file_unsafe("cpu_running", 0400, pmd_board_debugfs, NULL,
				   &pmd_cpu_running_fops);
	debugfs_create_file_unsafe("firmware_running", 0400, pmd_board_debugfs, NULL,
				   &pmd_firmware_running_fops);
	debugfs_create_file_unsafe("frames", 0400, pmd_board_debugfs, NULL, &pmd_frames_fops);
	debugfs_create_file_unsafe("frames_digest", 0400, pmd_board_debugfs, NULL,
				   &pmd_frames_digest_fops);
	// The address range is inclusive: 0x70 + 3 - 1 gives 0x70-0x72, one address per client.
	pr_info("pmd_board_hw: PMD on I2C addresses %#x-%#x of %s, its reset and alarm on %s lines %d and %d%s\n",
		PMD_BOARD_I2C_ADDR, PMD_BOARD_I2C_ADDR + PMD_BOARD_I2C_CLIENTS - 1,
		PMD_BOARD_I2C_NAME, PMD_BOARD_GPIO_LABEL, PMD_BOARD_LINE_RSTN, PMD_BOARD_LINE_ALARM,
		pmd_board_pmd_node ? ", described by a firmware node" : "");
	return 0;
}

static void __exit pmd_board_exit(void)
{
	// Removal waits for handlers still running, so after it no write can arm the hold again or
	// call into a chip being freed.
	debugfs_remove_recursive(pmd_board_debugfs);
	// A held acknowledge waits under the bus lock; releasing it lets that transfer finish before
	// the adapter is taken down.
	pmd_board_i2c_set_ack_hold(false);
	pmd_board_devices_exit();
	// Last, because the devices call into the chip until they are gone, and this frees it.
	pmd_board_chip_exit();
}

module_init(pmd_board_init);
module_exit(pmd_board_exit);

MODULE_DESCRIPTION("Virtual ONT board for the PMD driver: the PMD on an I2C adapter, its reset and alarm on a GPIO controller");
MODULE_LICENSE("GPL");
MODULE_VERSION(PMD_MODULE_VERSION);
