/* SPDX-License-Identifier: GPL-2.0-only */
/* What differs between the kernel versions the glue builds against, in this one place: each
 * difference is a small inline the glue calls the same way on every kernel.
 */
#ifndef PMD_KERNEL_LINUX_PMD_COMPAT_H
#define PMD_KERNEL_LINUX_PMD_COMPAT_H

#include <linux/fs.h>
#include <linux/mount.h>
#include <linux/version.h>

/* The mounts a rename goes through: named by their user namespace up to 6.2, by their idmap
 * from 6.3 on.
 */
static inline void pmd_compat_rename_mounts(struct renamedata *rename, struct vfsmount *mnt)
{
#if LINUX_VERSION_CODE >= KERNEL_VERSION(6, 3, 0)
	rename->old_mnt_idmap = mnt_idmap(mnt);
	rename->new_mnt_idmap = mnt_idmap(mnt);
#else
	rename->old_mnt_userns = mnt_user_ns(mnt);
	rename->new_mnt_userns = mnt_user_ns(mnt);
#endif
}

/* A mount's mapping of ids, as notify_change and vfs_unlink take it: its user namespace up to
 * 6.2, its idmap from 6.3 on.
 */
#if LINUX_VERSION_CODE >= KERNEL_VERSION(6, 3, 0)
static inline struct mnt_idmap *pmd_compat_mnt_mapping(struct vfsmount *mnt)
{
	return mnt_idmap(mnt);
}
#else
static inline struct user_namespace *pmd_compat_mnt_mapping(struct vfsmount *mnt)
{
	return mnt_user_ns(mnt);
}
#endif

#endif
