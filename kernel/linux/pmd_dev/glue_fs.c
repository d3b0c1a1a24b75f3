// SPDX-License-Identifier: GPL-2.0-only
// Files from kernel context: the kernel's own file calls, with the driver's open flags (the
// target's values) translated; a rename of one file over another of the same directory, an
// unlink, the text of a link, and an open file's mode and owner, each as its system call does it,
// the security hooks on paths included. The driver holds the kernel's file and lookup records
// only as handles.
#include <linux/cred.h>
#include <linux/dcache.h>
#include <linux/delayed_call.h>
#include <linux/err.h>
#include <linux/fcntl.h>
#include <linux/fs.h>
#include <linux/mount.h>
#include <linux/namei.h>
#include <linux/path.h>
#include <linux/security.h>
#include <linux/stat.h>
#include <linux/string.h>
#include <linux/uidgid.h>
#include <linux/version.h>

#include "kernel/linux/pmd_dev/pmd_compat.h"
#include "kernel/linux/pmd_dev/pmd_glue.h"

static_assert(sizeof(struct path) <= sizeof(((struct pmd_drv_path *)0)->impl), "the kernel's path fits");

/* The longest directory name of a file the driver names, as the driver bounds its names. */
#define PMD_GLUE_NAME_MAX 256

static struct path *pmd_kernel_path(struct pmd_drv_path *path)
{
	return (struct path *)path->impl.words;
}

static int pmd_open_flags(int flags)
{
	const int known = PMD_DRV_O_ACCMODE | PMD_DRV_O_CREAT | PMD_DRV_O_TRUNC | PMD_DRV_O_DIRECTORY |
			  PMD_DRV_O_EXCL | PMD_DRV_O_NOFOLLOW | PMD_DRV_O_NONBLOCK;
	int kernel = flags & PMD_DRV_O_ACCMODE; /* the access modes are the same everywhere */

	if (flags & ~known)
		return -EINVAL;
	if (flags & PMD_DRV_O_CREAT)
		kernel |= O_CREAT;
	if (flags & PMD_DRV_O_TRUNC)
		kernel |= O_TRUNC;
	if (flags & PMD_DRV_O_DIRECTORY)
		kernel |= O_DIRECTORY;
	if (flags & PMD_DRV_O_EXCL)
		kernel |= O_EXCL;
	if (flags & PMD_DRV_O_NOFOLLOW)
		kernel |= O_NOFOLLOW;
	if (flags & PMD_DRV_O_NONBLOCK)
		kernel |= O_NONBLOCK;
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

static void pmd_kstat(const struct kstat *attributes, struct pmd_drv_kstat *stat)
{
	stat->size = attributes->size;
	stat->mode = attributes->mode;
	stat->uid = from_kuid_munged(current_user_ns(), attributes->uid);
	stat->gid = from_kgid_munged(current_user_ns(), attributes->gid);
}

int pmd_kernel_vfs_fstat(struct pmd_drv_file *file, struct pmd_drv_kstat *stat)
{
	struct kstat attributes;
	int rc;

	pmd_glue_might_sleep("vfs_fstat");
	rc = vfs_getattr(&((struct file *)file)->f_path, &attributes, STATX_BASIC_STATS, AT_STATX_SYNC_AS_STAT);
	if (rc == 0)
		pmd_kstat(&attributes, stat);
	return rc;
}

/* What chmod and chown do to a file: the change through notify_change, under the inode's lock,
 * with the mount held writable. A change of owner takes the set-id bits and the file's
 * capabilities off, as chown(2) does, the set-group-id bit where chown(2) would. The path hooks
 * of the two (security_path_chmod, _chown) are not there for modules; notify_change runs the
 * inode's own (security_inode_setattr). */
static int pmd_setattr(struct file *file, struct iattr *attributes)
{
	struct inode *inode = file_inode(file);
	int rc = mnt_want_write(file->f_path.mnt);

	if (rc != 0)
		return rc;
	inode_lock(inode);
	if ((attributes->ia_valid & (ATTR_UID | ATTR_GID)) && !S_ISDIR(inode->i_mode))
		attributes->ia_valid |= ATTR_KILL_SUID | ATTR_KILL_PRIV |
					setattr_should_drop_sgid(pmd_compat_mnt_mapping(file->f_path.mnt), inode);
	rc = notify_change(pmd_compat_mnt_mapping(file->f_path.mnt), file->f_path.dentry, attributes, NULL);
	inode_unlock(inode);
	mnt_drop_write(file->f_path.mnt);
	return rc;
}

int pmd_kernel_vfs_fchmod(struct pmd_drv_file *file, unsigned short mode)
{
	struct iattr attributes = {};
	struct inode *inode = file_inode((struct file *)file);

	pmd_glue_might_sleep("vfs_fchmod");
	attributes.ia_valid = ATTR_MODE | ATTR_CTIME;
	attributes.ia_mode = (mode & S_IALLUGO) | (inode->i_mode & ~S_IALLUGO);
	return pmd_setattr((struct file *)file, &attributes);
}

int pmd_kernel_vfs_fchown(struct pmd_drv_file *file, u32 uid, u32 gid)
{
	struct iattr attributes = {};
	const kuid_t kuid = make_kuid(current_user_ns(), uid);
	const kgid_t kgid = make_kgid(current_user_ns(), gid);

	pmd_glue_might_sleep("vfs_fchown");
	if (!uid_valid(kuid) || !gid_valid(kgid))
		return -EINVAL;
	attributes.ia_valid = ATTR_UID | ATTR_GID | ATTR_CTIME;
	attributes.ia_vfsuid = VFSUIDT_INIT(kuid);
	attributes.ia_vfsgid = VFSGIDT_INIT(kgid);
	return pmd_setattr((struct file *)file, &attributes);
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
	rc = vfs_getattr(pmd_kernel_path(path), &attributes, STATX_BASIC_STATS, AT_STATX_SYNC_AS_STAT);
	if (rc == 0)
		pmd_kstat(&attributes, stat);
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

int pmd_kernel_kern_readlink(const char *name, char *buf, int buflen)
{
	DEFINE_DELAYED_CALL(done);
	struct path path;
	const char *text;
	int rc;

	pmd_glue_might_sleep("kern_readlink");
	rc = kern_path(name, 0, &path);
	if (rc != 0)
		return rc;
	text = d_is_symlink(path.dentry) ? vfs_get_link(path.dentry, &done) : ERR_PTR(-EINVAL);
	rc = PTR_ERR_OR_ZERO(text);
	if (rc == 0) {
		const size_t len = strlen(text);

		if (len >= (size_t)buflen) {
			rc = -ENAMETOOLONG;
		} else {
			memcpy(buf, text, len + 1);
			rc = (int)len;
		}
	}
	do_delayed_call(&done);
	path_put(&path);
	return rc;
}

int pmd_kernel_kern_unlink(const char *name)
{
	char dir[PMD_GLUE_NAME_MAX];
	const char *base;
	struct dentry *dentry;
	struct path parent;
	int rc;

	pmd_glue_might_sleep("kern_unlink");
	rc = pmd_split(name, dir, sizeof dir, &base);
	if (rc != 0)
		return rc;
	rc = kern_path(dir, LOOKUP_FOLLOW | LOOKUP_DIRECTORY, &parent);
	if (rc != 0)
		return rc;
	rc = mnt_want_write(parent.mnt);
	if (rc != 0)
		goto put_parent;
	inode_lock_nested(d_inode(parent.dentry), I_MUTEX_PARENT);
	dentry = lookup_one_len(base, parent.dentry, strlen(base));
	rc = PTR_ERR_OR_ZERO(dentry);
	if (rc != 0)
		goto unlock;
	if (d_is_negative(dentry))
		rc = -ENOENT;
	else if (d_is_dir(dentry))
		rc = -EISDIR;
	else
		rc = security_path_unlink(&parent, dentry);
	if (rc == 0)
		rc = vfs_unlink(pmd_compat_mnt_mapping(parent.mnt), d_inode(parent.dentry), dentry, NULL);
	dput(dentry);
unlock:
	inode_unlock(d_inode(parent.dentry));
	mnt_drop_write(parent.mnt);
put_parent:
	path_put(&parent);
	return rc;
}

int pmd_kernel_kern_rename(const char *oldname, const char *newname)
{
	char old_dir[PMD_GLUE_NAME_MAX], new_dir[PMD_GLUE_NAME_MAX];
	const char *old_base, *new_base;
	struct dentry *old_dentry, *new_dentry;
	struct renamedata rename = {};
	struct path parent;
	int rc;

	pmd_glue_might_sleep("kern_rename");
	rc = pmd_split(oldname, old_dir, sizeof(old_dir), &old_base);
	if (rc == 0)
		rc = pmd_split(newname, new_dir, sizeof(new_dir), &new_base);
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
	/* The path hook a rename(2) passes; vfs_rename runs the inode's own. */
	rc = security_path_rename(&parent, old_dentry, &parent, new_dentry, 0);
	if (rc == 0)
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
