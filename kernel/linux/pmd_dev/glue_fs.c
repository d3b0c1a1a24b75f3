// SPDX-License-Identifier: GPL-2.0-only
// Files from kernel context: the kernel's own file calls and lookups, from the system's root
// whoever calls, with the driver's open flags (the target's values) translated; the directory a
// found file lies in; in such a directory, an open, an unlink and a rename of one file over
// another; and an open file's mode and owner, each as its system call does it, the security
// hooks on paths included. The driver holds the kernel's file and lookup records only as
// handles.
#include <linux/cred.h>
#include <linux/dcache.h>
#include <linux/err.h>
#include <linux/fcntl.h>
#include <linux/fs.h>
#include <linux/file.h>
#include <linux/fs_struct.h>
#include <linux/mount.h>
#include <linux/namei.h>
#include <linux/path.h>
#include <linux/sched/task.h>
#include <linux/security.h>
#include <linux/stat.h>
#include <linux/string.h>
#include <linux/uidgid.h>
#include <linux/version.h>

#include "kernel/linux/pmd_dev/pmd_compat.h"
#include "kernel/linux/pmd_dev/pmd_glue.h"

static_assert(sizeof(struct path) <= sizeof(((struct pmd_drv_path *)0)->impl),
	      "the kernel's path fits");

static struct path *pmd_kernel_path(struct pmd_drv_path *path)
{
	return (struct path *)path->impl.words;
}

static int pmd_open_flags(int flags)
{
	const int known = PMD_DRV_O_ACCMODE | PMD_DRV_O_CREAT | PMD_DRV_O_TRUNC |
			  PMD_DRV_O_DIRECTORY | PMD_DRV_O_EXCL | PMD_DRV_O_NOFOLLOW |
			  PMD_DRV_O_NONBLOCK;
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

/* The system's root: the initial task's, in the initial mount namespace, as the kernel's
 * firmware loader takes its files. The driver's files are the system's, whoever asks: a caller
 * in a chroot or in a mount namespace of its own reaches them all the same, with its own rights
 * (no credentials change here: its permission checks and the owner of a file it makes stay its
 * own). The initial task shares its root with init, which a switch of the root moves.
 */
static void pmd_system_root(struct path *root)
{
	task_lock(&init_task);
	get_fs_root(init_task.fs, root);
	task_unlock(&init_task);
}

struct pmd_drv_file *pmd_kernel_filp_open(const char *filename, int flags, unsigned short mode)
{
	const int kernel_flags = pmd_open_flags(flags);
	struct file *file;
	struct path root;

	pmd_glue_might_sleep("filp_open");
	if (kernel_flags < 0)
		return ERR_PTR(kernel_flags);
	if (filename[0] != '/')
		return ERR_PTR(-EINVAL);
	pmd_system_root(&root);
	file = file_open_root(&root, filename, kernel_flags, mode);
	path_put(&root);
	return (struct pmd_drv_file *)file;
}

int pmd_kernel_filp_close(struct pmd_drv_file *file, void *id)
{
	pmd_glue_might_sleep("filp_close");
	return filp_close((struct file *)file, id);
}

// Reads at *pos and advances it by the bytes read, so successive calls walk the file. The count
// returned may be short.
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

// An id with no mapping in the caller's user namespace is reported as the overflow id, not as an
// error.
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
	rc = vfs_getattr(&((struct file *)file)->f_path, &attributes, STATX_BASIC_STATS,
			 AT_STATX_SYNC_AS_STAT);
	if (rc == 0)
		pmd_kstat(&attributes, stat);
	return rc;
}

/* What chmod and chown do to a file: the change through notify_change, under the inode's lock,
 * with the mount held writable. A change of owner takes the set-id bits and the file's
 * capabilities off, as chown(2) does, the set-group-id bit where chown(2) would. The path hooks
 * of the two (security_path_chmod, _chown) are not there for modules; notify_change runs the
 * inode's own (security_inode_setattr).
 */
static int pmd_setattr(struct file *file, struct iattr *attributes)
{
	struct inode *inode = file_inode(file);
	struct vfsmount *mnt = file->f_path.mnt;
	int rc = mnt_want_write(mnt);

	if (rc != 0)
		return rc;
	inode_lock(inode);
	if ((attributes->ia_valid & (ATTR_UID | ATTR_GID)) && !S_ISDIR(inode->i_mode))
		attributes->ia_valid |= ATTR_KILL_SUID | ATTR_KILL_PRIV |
			setattr_should_drop_sgid(pmd_compat_mnt_mapping(mnt), inode);
	rc = notify_change(pmd_compat_mnt_mapping(mnt), file->f_path.dentry, attributes, NULL);
	inode_unlock(inode);
	mnt_drop_write(mnt);
	return rc;
}

int pmd_kernel_vfs_fchmod(struct pmd_drv_file *file, unsigned short mode)
{
	struct iattr attributes = {};
	struct inode *inode = file_inode((struct file *)file);

	pmd_glue_might_sleep("vfs_fchmod");
	attributes.ia_valid = ATTR_MODE | ATTR_CTIME;
	// Only the permission, set-id and sticky bits come from the caller; the file type stays the
	// inode's. A regular file of 0100644 given 0600 becomes 0100600.
	attributes.ia_mode = (mode & S_IALLUGO) | (inode->i_mode & ~S_IALLUGO);
	return pmd_setattr((struct file *)file, &attributes);
}

int pmd_kernel_vfs_fchown(struct pmd_drv_file *file, u32 uid, u32 gid)
{
	struct iattr attributes = {};
	const kuid_t kuid = make_kuid(current_user_ns(), uid);
	const kgid_t kgid = make_kgid(current_user_ns(), gid);

	pmd_glue_might_sleep("vfs_fchown");
	// An id of -1 is invalid here and gives -EINVAL; it does not mean "leave unchanged" as it does
	// for chown(2). Both ids are set together.
	if (!uid_valid(kuid) || !gid_valid(kgid))
		return -EINVAL;
	attributes.ia_valid = ATTR_UID | ATTR_GID | ATTR_CTIME;
	attributes.ia_vfsuid = VFSUIDT_INIT(kuid);
	attributes.ia_vfsgid = VFSGIDT_INIT(kgid);
	return pmd_setattr((struct file *)file, &attributes);
}

/* A lookup from the system's root: the walk of an O_PATH open, which opens nothing and follows a
 * last link unless told not to, as kern_path does (with its protections), on every kernel
 * version (6.1 does not declare vfs_path_lookup for modules).
 */
int pmd_kernel_kern_path(const char *name, unsigned int flags, struct pmd_drv_path *path)
{
	struct file *found;
	struct path root;

	pmd_glue_might_sleep("kern_path");
	if (flags & ~PMD_DRV_LOOKUP_FOLLOW)
		return -EINVAL;
	if (name[0] != '/')
		return -EINVAL;
	pmd_system_root(&root);
	found = file_open_root(&root, name,
			       O_PATH | ((flags & PMD_DRV_LOOKUP_FOLLOW) ? 0 : O_NOFOLLOW), 0);
	path_put(&root);
	if (IS_ERR(found))
		return PTR_ERR(found);
	*pmd_kernel_path(path) = found->f_path;
	path_get(pmd_kernel_path(path));
	fput(found);
	return 0;
}

int pmd_kernel_vfs_getattr(struct pmd_drv_path *path, struct pmd_drv_kstat *stat)
{
	struct kstat attributes;
	int rc;

	pmd_glue_might_sleep("vfs_getattr");
	rc = vfs_getattr(pmd_kernel_path(path), &attributes, STATX_BASIC_STATS,
			 AT_STATX_SYNC_AS_STAT);
	if (rc == 0)
		pmd_kstat(&attributes, stat);
	return rc;
}

void pmd_kernel_path_put(struct pmd_drv_path *path)
{
	path_put(pmd_kernel_path(path));
}

/* The directory a found file lies in, and its name there, as the driver replaces the file in
 * it. A file mounted over a name has no entry of the directory's own to replace.
 */
int pmd_kernel_kern_path_parent(struct pmd_drv_path *path, struct pmd_drv_path *parent, char *name,
				int size)
{
	struct path *found = pmd_kernel_path(path);
	struct name_snapshot snapshot;
	int rc = 0;

	pmd_glue_might_sleep("kern_path_parent");
	if (found->dentry == found->mnt->mnt_root)
		return -EBUSY;
	take_dentry_name_snapshot(&snapshot, found->dentry);
	if (snapshot.name.len + 1 > (unsigned int)size)
		rc = -ENAMETOOLONG;
	else
		memcpy(name, snapshot.name.name, snapshot.name.len + 1);
	release_dentry_name_snapshot(&snapshot);
	if (rc != 0)
		return rc;
	pmd_kernel_path(parent)->mnt = mntget(found->mnt);
	pmd_kernel_path(parent)->dentry = dget_parent(found->dentry);
	return 0;
}

/* One component, never a path; "." and ".." lookup_one_len refuses by itself. */
static int pmd_component(const char *name)
{
	return name[0] == '\0' || strchr(name, '/') ? -EINVAL : 0;
}

struct pmd_drv_file *pmd_kernel_file_open_root(struct pmd_drv_path *dir, const char *name,
					       int flags, unsigned short mode)
{
	const int kernel_flags = pmd_open_flags(flags);

	pmd_glue_might_sleep("file_open_root");
	if (kernel_flags < 0)
		return ERR_PTR(kernel_flags);
	if (pmd_component(name) != 0)
		return ERR_PTR(-EINVAL);
	/* A link at the name is never followed: the driver makes a file there or opens the
	 * directory itself.
	 */
	return (struct pmd_drv_file *)file_open_root(pmd_kernel_path(dir), name,
						     kernel_flags | O_NOFOLLOW, mode);
}

int pmd_kernel_kern_unlinkat(struct pmd_drv_path *dir, const char *name)
{
	struct path *parent = pmd_kernel_path(dir);
	struct dentry *dentry;
	int rc;

	pmd_glue_might_sleep("kern_unlinkat");
	rc = pmd_component(name);
	if (rc != 0)
		return rc;
	rc = mnt_want_write(parent->mnt);
	if (rc != 0)
		return rc;
	inode_lock_nested(d_inode(parent->dentry), I_MUTEX_PARENT);
	dentry = lookup_one_len(name, parent->dentry, strlen(name));
	rc = PTR_ERR_OR_ZERO(dentry);
	if (rc != 0)
		goto unlock;
	if (d_is_negative(dentry))
		rc = -ENOENT;
	else if (d_is_dir(dentry))
		rc = -EISDIR;
	else
		rc = security_path_unlink(parent, dentry);
	if (rc == 0)
		rc = vfs_unlink(pmd_compat_mnt_mapping(parent->mnt), d_inode(parent->dentry),
				dentry, NULL);
	dput(dentry);
unlock:
	inode_unlock(d_inode(parent->dentry));
	mnt_drop_write(parent->mnt);
	return rc;
}

int pmd_kernel_kern_renameat(struct pmd_drv_path *dir, const char *oldname, const char *newname)
{
	struct path *parent = pmd_kernel_path(dir);
	struct dentry *old_dentry, *new_dentry;
	struct renamedata rename = {};
	int rc;

	pmd_glue_might_sleep("kern_renameat");
	rc = pmd_component(oldname);
	if (rc == 0)
		rc = pmd_component(newname);
	if (rc != 0)
		return rc;
	rc = mnt_want_write(parent->mnt);
	if (rc != 0)
		return rc;
	lock_rename(parent->dentry, parent->dentry);
	old_dentry = lookup_one_len(oldname, parent->dentry, strlen(oldname));
	rc = PTR_ERR_OR_ZERO(old_dentry);
	if (rc != 0)
		goto unlock;
	if (d_is_negative(old_dentry)) {
		rc = -ENOENT;
		goto put_old;
	}
	new_dentry = lookup_one_len(newname, parent->dentry, strlen(newname));
	rc = PTR_ERR_OR_ZERO(new_dentry);
	if (rc != 0)
		goto put_old;
	pmd_compat_rename_mounts(&rename, parent->mnt);
	rename.old_dir = d_inode(parent->dentry);
	rename.old_dentry = old_dentry;
	rename.new_dir = d_inode(parent->dentry);
	rename.new_dentry = new_dentry;
	/* The path hook a rename(2) passes; vfs_rename runs the inode's own. */
	rc = security_path_rename(parent, old_dentry, parent, new_dentry, 0);
	if (rc == 0)
		rc = vfs_rename(&rename);
	dput(new_dentry);
put_old:
	dput(old_dentry);
unlock:
	unlock_rename(parent->dentry, parent->dentry);
	mnt_drop_write(parent->mnt);
	return rc;
}
