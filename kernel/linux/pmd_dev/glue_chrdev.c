// SPDX-License-Identifier: GPL-2.0-only
// Character devices. The driver's file operations are in the layout of the kernel it was
// written for; the glue registers operations of this kernel's that call them, and gives each
// open file a file record of the driver's, with the mode it was opened in. The module owning
// the operations is this one, so an open file keeps it loaded.
//
// Beside the region the glue registers a device class and the region's first device, so that
// devtmpfs and udev make the device's node by themselves: "/dev/<region name>", the region's
// first minor, mode 0600, root's (the mode either gives a node no rule names).
//
// A 32-bit program on a 64-bit kernel reaches the same handler: the command numbers are fixed
// values, the same in either, and the one address a command takes, arg, is made a pointer of
// this kernel's by compat_ptr_ioctl. The record's buffer address is 32 bits already.
//
// A device opens only once the module's init has returned 0. The driver registers its device
// before its last load steps; were a file opened then and the load failed, the kernel would
// free the module under the open file (its references are not waited for), and the driver's
// unwind would let go of what a request on that file was using.
#include <linux/bug.h>
#include <linux/device.h>
#include <linux/err.h>
#include <linux/fs.h>
#include <linux/kdev_t.h>
#include <linux/module.h>
#include <linux/moduleparam.h>
#include <linux/slab.h>

#include "kernel/linux/pmd_dev/pmd_glue.h"

static const struct pmd_drv_file_operations *pmd_fops;
static struct {
	unsigned int major;
	unsigned int baseminor;
	unsigned int count;
	const char *name;
} pmd_region;
static bool pmd_devices_up;

static struct class pmd_class = {
	.name = "pmd_dev",
};

static struct device *pmd_device;

static int pmd_glue_open(struct inode *inode, struct file *file)
{
	struct pmd_drv_inode driver_inode = {imajor(inode), iminor(inode)};
	struct pmd_drv_file *driver_file;
	int rc = 0;

	/* Paired with the release in pmd_glue_chrdev_up(). */
	if (!smp_load_acquire(&pmd_devices_up))
		return -ENXIO;
	driver_file = kzalloc(sizeof(*driver_file), GFP_KERNEL);
	if (!driver_file)
		return -ENOMEM;
	driver_file->f_op = pmd_fops;
	if (file->f_mode & FMODE_READ)
		driver_file->f_mode |= PMD_DRV_FMODE_READ;
	if (file->f_mode & FMODE_WRITE)
		driver_file->f_mode |= PMD_DRV_FMODE_WRITE;
	if (pmd_fops->open)
		rc = pmd_fops->open(&driver_inode, driver_file);
	if (rc != 0) {
		kfree(driver_file);
		return rc;
	}
	file->private_data = driver_file;
	return 0;
}

static int pmd_glue_release(struct inode *inode, struct file *file)
{
	struct pmd_drv_inode driver_inode = {imajor(inode), iminor(inode)};
	struct pmd_drv_file *driver_file = file->private_data;
	int rc = 0;

	if (driver_file->f_op->release)
		rc = driver_file->f_op->release(&driver_inode, driver_file);
	kfree(driver_file);
	return rc;
}

static long pmd_glue_ioctl(struct file *file, unsigned int cmd, unsigned long arg)
{
	struct pmd_drv_file *driver_file = file->private_data;

	if (!driver_file->f_op->unlocked_ioctl)
		return -ENOTTY;
	return driver_file->f_op->unlocked_ioctl(driver_file, cmd, arg);
}

static const struct file_operations pmd_glue_fops = {
	.owner = THIS_MODULE,
	.open = pmd_glue_open,
	.release = pmd_glue_release,
	.unlocked_ioctl = pmd_glue_ioctl,
	.compat_ioctl = compat_ptr_ioctl,
};

#ifdef PMD_GLUE_FAULTS
/* The test build's fault (pmd_dev_faults.ko): the device of the node cannot be made, as when
 * memory is short.
 */
static bool fail_device_create;
module_param(fail_device_create, bool, 0444);
MODULE_PARM_DESC(fail_device_create, "test build: the device node's device cannot be made [0]");
#endif

static struct device *pmd_device_create(unsigned int major, unsigned int minor, const char *name)
{
#ifdef PMD_GLUE_FAULTS
	if (fail_device_create)
		return ERR_PTR(-ENOMEM);
#endif
	return device_create(&pmd_class, NULL, MKDEV(major, minor), NULL, "%s", name);
}

/* The class and the node's device; undone by pmd_node_remove. */
static int pmd_node_add(unsigned int major, unsigned int minor, const char *name)
{
	int rc = class_register(&pmd_class);

	if (rc != 0) {
		pmd_glue_load_failure("the device class", rc);
		return rc;
	}
	pmd_device = pmd_device_create(major, minor, name);
	if (IS_ERR(pmd_device)) {
		rc = PTR_ERR(pmd_device);
		pmd_device = NULL;
		class_unregister(&pmd_class);
		pmd_glue_load_failure("the device of the node", rc);
		return rc;
	}
	return 0;
}

static void pmd_node_remove(void)
{
	if (!pmd_device)
		return;
	device_destroy(&pmd_class, pmd_device->devt);
	pmd_device = NULL;
	class_unregister(&pmd_class);
}

int pmd_kernel___register_chrdev(unsigned int major, unsigned int baseminor, unsigned int count,
				 const char *name, const struct pmd_drv_file_operations *fops)
{
	int rc;

	pmd_glue_might_sleep("__register_chrdev");
	if (WARN(pmd_fops, "pmd_dev: a second device region\n"))
		return -EBUSY;
	/* Set before the region exists: an open may come as soon as it does. */
	pmd_fops = fops;
	rc = __register_chrdev(major, baseminor, count, name, &pmd_glue_fops);
	if (rc < 0) {
		pmd_fops = NULL;
		pmd_glue_load_failure("the device region", rc);
		return rc;
	}
	pmd_region.major = major != 0 ? major : (unsigned int)rc;
	pmd_region.baseminor = baseminor;
	pmd_region.count = count;
	pmd_region.name = name;
	rc = pmd_node_add(pmd_region.major, baseminor, name);
	if (rc != 0) {
		__unregister_chrdev(pmd_region.major, baseminor, count, name);
		pmd_fops = NULL;
		return rc;
	}
	return major != 0 ? 0 : (int)pmd_region.major;
}

void pmd_kernel___unregister_chrdev(unsigned int major, unsigned int baseminor, unsigned int count,
				    const char *name)
{
	if (pmd_fops && major == pmd_region.major)
		pmd_node_remove();
	__unregister_chrdev(major, baseminor, count, name);
	if (pmd_fops && major == pmd_region.major)
		pmd_fops = NULL;
}

void pmd_glue_chrdev_up(void)
{
	/* Everything the load set up is seen by an open that sees this. */
	smp_store_release(&pmd_devices_up, true);
}

void pmd_glue_chrdev_leftovers(const char *when)
{
	if (WARN(pmd_fops, "pmd_dev: device region %u \"%s\" left registered at %s\n",
		 pmd_region.major, pmd_region.name, when))
		pmd_kernel___unregister_chrdev(pmd_region.major, pmd_region.baseminor,
					       pmd_region.count, pmd_region.name);
}
