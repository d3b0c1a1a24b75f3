// Files from kernel context: the kernel's own file calls, with the driver's open flags (the
// target's values) translated, and a rename of one file over another of the same directory.
// The driver holds the kernel's file and lookup records only as handles.
#include <linux/dcache.h>
#include <linux/err.h>
#include <linux/fcntl.h>
#include <linux/fs.h>
#include <linux/mount.h>
#include <linux/namei.h>
#include <linux/path.h>
#include <linux/stat.h>
#include <linux/string.h>

#include "kernel/linux/pmd_dev/pmd_compat.h"
#include "kernel/linux/pmd_dev/pmd_glue.h"

static_assert(sizeof(struct path) <= sizeof(((struct pmd_drv_path *)0)->impl), "the kernel's path fits");

static struct path *pmd_kernel_path(struct pmd_drv_path *path)
{
	return (struct path *)path->impl.words;
}

static int pmd_open_flags(int flags)
{
	const int known = PMD_DRV_O_ACCMODE | PMD_DRV_O_CREAT | PMD_DRV_O_TRUNC | PMD_DRV_O_DIRECTORY;
	int kernel = flags & PMD_DRV_O_ACCMODE; /* the access modes are the same everywhere */

	if (flags & ~known)
		return -EINVAL;
	if (flags & PMD_DRV_O_CREAT)
		kernel |= O_CREAT;
	if (flags & PMD_DRV_O_TRUNC)
		kernel |= O_TRUNC;
	if (flags & PMD_DRV_O_DIRECTORY)
		kernel |= O_DIRECTORY;
	return kernel;
}

struct pmd_drv_file *pmd_kernel_filp_open(const char *filename, int flags, unsigned short mode)
{
	const int kernel_flags = pmd_open_flags(flags);

	pmd_glue_might_sleep("filp_open");
	if (kernel_flags < 0)
		return ERR_PTR(kernel_flags);
	return (struct pmd_drv_file *)filp_open(filename, kernel_flags, mode);
}

int pmd_kernel_filp_close(struct pmd_drv_file *file, void *id)
{
	pmd_glue_might_sleep("filp_close");
	return filp_close((struct file *)file, id);
}

long pmd_kernel_kernel_read(struct pmd_drv_file *file, void *buf, size_t count, loff_t *pos)
{
	pmd_glue_might_sleep("kernel_read");
	return kernel_read((struct file *)file, buf, count, pos);
}

long pmd_kernel_kernel_write(struct pmd_drv_file *file, const void *buf, size_t count, loff_t *pos)
{
	pmd_glue_might_sleep("kernel_write");
	return kernel_write((struct file *)file, buf, count, pos);
}

int pmd_kernel_vfs_fsync(struct pmd_drv_file *file, int datasync)
{
	pmd_glue_might_sleep("vfs_fsync");
	return vfs_fsync((struct file *)file, datasync);
}

int pmd_kernel_kern_path(const char *name, unsigned int flags, struct pmd_drv_path *path)
{
	pmd_glue_might_sleep("kern_path");
	if (flags & ~PMD_DRV_LOOKUP_FOLLOW)
		return -EINVAL;
	return kern_path(name, (flags & PMD_DRV_LOOKUP_FOLLOW) ? LOOKUP_FOLLOW : 0, pmd_kernel_path(path));
}

int pmd_kernel_vfs_getattr(struct pmd_drv_path *path, struct pmd_drv_kstat *stat)
{
	struct kstat attributes;
	int rc;

	pmd_glue_might_sleep("vfs_getattr");
	rc = vfs_getattr(pmd_kernel_path(path), &attributes, STATX_SIZE, AT_STATX_SYNC_AS_STAT);
	if (rc == 0)
		stat->size = attributes.size;
	return rc;
}

void pmd_kernel_path_put(struct pmd_drv_path *path)
{
	path_put(pmd_kernel_path(path));
}

/* The directory part of an absolute path, and where its last component starts. */
static int pmd_split(const char *name, char *dir, size_t dir_size, const char **base)
{
	const char *slash = strrchr(name, '/');
	size_t len;

	if (name[0] != '/' || slash == NULL || slash[1] == '\0')
		return -EINVAL;
	len = slash == name ? 1 : (size_t)(slash - name);
	if (len >= dir_size)
		return -ENAMETOOLONG;
	memcpy(dir, name, len);
	dir[len] = '\0';
	*base = slash + 1;
	return 0;
}

int pmd_kernel_kern_rename(const char *oldname, const char *newname)
{
	char old_dir[128], new_dir[128];
	const char *old_base, *new_base;
	struct dentry *old_dentry, *new_dentry;
	struct renamedata rename = {};
	struct path parent;
	int rc;

	pmd_glue_might_sleep("kern_rename");
	rc = pmd_split(oldname, old_dir, sizeof old_dir, &old_base);
	if (rc == 0)
		rc = pmd_split(newname, new_dir, sizeof new_dir, &new_base);
	if (rc != 0)
		return rc;
	if (strcmp(old_dir, new_dir) != 0)
		return -EXDEV;
	rc = kern_path(old_dir, LOOKUP_FOLLOW | LOOKUP_DIRECTORY, &parent);
	if (rc != 0)
		return rc;
	rc = mnt_want_write(parent.mnt);
	if (rc != 0)
		goto put_parent;
	lock_rename(parent.dentry, parent.dentry);
	old_dentry = lookup_one_len(old_base, parent.dentry, strlen(old_base));
	rc = PTR_ERR_OR_ZERO(old_dentry);
	if (rc != 0)
		goto unlock;
	if (d_is_negative(old_dentry)) {
		rc = -ENOENT;
		goto put_old;
	}
	new_dentry = lookup_one_len(new_base, parent.dentry, strlen(new_base));
	rc = PTR_ERR_OR_ZERO(new_dentry);
	if (rc != 0)
		goto put_old;
	pmd_compat_rename_mounts(&rename, parent.mnt);
	rename.old_dir = d_inode(parent.dentry);
	rename.old_dentry = old_dentry;
	rename.new_dir = d_inode(parent.dentry);
	rename.new_dentry = new_dentry;
	rc = vfs_rename(&rename);
	dput(new_dentry);
put_old:
	dput(old_dentry);
unlock:
	unlock_rename(parent.dentry, parent.dentry);
	mnt_drop_write(parent.mnt);
put_parent:
	path_put(&parent);
	return rc;
}
