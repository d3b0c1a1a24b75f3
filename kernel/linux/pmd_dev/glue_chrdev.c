// Character devices. The driver's file operations are in the layout of the kernel it was
// written for; the glue registers operations of this kernel's that call them, and gives each
// open file a file record of the driver's. The module owning the operations is this one, so an
// open file keeps it loaded.
#include <linux/bug.h>
#include <linux/fs.h>
#include <linux/module.h>
#include <linux/slab.h>

#include "kernel/linux/pmd_dev/pmd_glue.h"

static const struct pmd_drv_file_operations *pmd_fops;
static struct {
	unsigned int major;
	unsigned int baseminor;
	unsigned int count;
	const char *name;
} pmd_region;

static int pmd_glue_open(struct inode *inode, struct file *file)
{
	struct pmd_drv_inode driver_inode = {imajor(inode), iminor(inode)};
	struct pmd_drv_file *driver_file = kzalloc(sizeof *driver_file, GFP_KERNEL);
	int rc = 0;

	if (driver_file == NULL)
		return -ENOMEM;
	driver_file->f_op = pmd_fops;
	if (pmd_fops->open != NULL)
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

	if (driver_file->f_op->release != NULL)
		rc = driver_file->f_op->release(&driver_inode, driver_file);
	kfree(driver_file);
	return rc;
}

static long pmd_glue_ioctl(struct file *file, unsigned int cmd, unsigned long arg)
{
	struct pmd_drv_file *driver_file = file->private_data;

	if (driver_file->f_op->unlocked_ioctl == NULL)
		return -ENOTTY;
	return driver_file->f_op->unlocked_ioctl(driver_file, cmd, arg);
}

static const struct file_operations pmd_glue_fops = {
	.owner = THIS_MODULE,
	.open = pmd_glue_open,
	.release = pmd_glue_release,
	.unlocked_ioctl = pmd_glue_ioctl,
};

int pmd_kernel___register_chrdev(unsigned int major, unsigned int baseminor, unsigned int count, const char *name,
				 const struct pmd_drv_file_operations *fops)
{
	int rc;

	pmd_glue_might_sleep("__register_chrdev");
	if (WARN(pmd_fops != NULL, "pmd_dev: a second device region\n"))
		return -EBUSY;
	/* Set before the region exists: an open may come as soon as it does. */
	pmd_fops = fops;
	rc = __register_chrdev(major, baseminor, count, name, &pmd_glue_fops);
	if (rc < 0) {
		pmd_fops = NULL;
		return rc;
	}
	pmd_region.major = major != 0 ? major : (unsigned int)rc;
	pmd_region.baseminor = baseminor;
	pmd_region.count = count;
	pmd_region.name = name;
	return rc;
}

void pmd_kernel___unregister_chrdev(unsigned int major, unsigned int baseminor, unsigned int count, const char *name)
{
	__unregister_chrdev(major, baseminor, count, name);
	if (pmd_fops != NULL && major == pmd_region.major)
		pmd_fops = NULL;
}

void pmd_glue_chrdev_leftovers(const char *when)
{
	if (WARN(pmd_fops != NULL, "pmd_dev: device region %u \"%s\" left registered at %s\n", pmd_region.major,
		 pmd_region.name, when))
		pmd_kernel___unregister_chrdev(pmd_region.major, pmd_region.baseminor, pmd_region.count,
					       pmd_region.name);
}
