/* SPDX-License-Identifier: GPL-2.0-only */
/* The driver's platform records as the kernel glue sees them. The driver declares these types
 * under the kernel's own names (struct mutex, struct file, ...) in the layout of its platform
 * headers, which the kernel's headers cannot sit beside; the glue reaches them under these
 * names instead. driver_abi_check.cpp holds every layout here against the driver's headers,
 * member by member, at compile time.
 *
 * C, for the glue; C++ too, for the check. The includer provides uint8_t to uint64_t.
 */
#ifndef PMD_KERNEL_LINUX_PMD_DRIVER_ABI_H
#define PMD_KERNEL_LINUX_PMD_DRIVER_ABI_H

struct pmd_drv_lock_class_key {
	char unused;
};

struct pmd_drv_mutex {
	union {
		long long align;
		unsigned char bytes[48];
	} impl;
	const char *name;
};

struct pmd_drv_timer_list {
	unsigned long expires;
	void (*function)(unsigned long data);
	unsigned long data;
	union {
		long long align;
		void *words[12];
	} impl;
};

struct pmd_drv_wait_queue_entry {
	unsigned int flags;
	void *task;
	union {
		long long align;
		void *words[8];
	} impl;
};

struct pmd_drv_wait_queue_head {
	union {
		long long align;
		unsigned char bytes[48];
	} lock;
	struct pmd_drv_wait_queue_entry *first;
	const char *name;
};

struct pmd_drv_module {
	const char *name;
	const char *description;
	const char *const *depends;
};

struct pmd_drv_inode {
	unsigned int i_rdev_major;
	unsigned int i_rdev_minor;
};

struct pmd_drv_file;

/* The 3.4 member order; the glue calls open, release and unlocked_ioctl only. */
struct pmd_drv_file_operations {
	struct pmd_drv_module *owner;
	void *llseek;
	void *read;
	void *write;
	void *aio_read;
	void *aio_write;
	void *readdir;
	void *poll;
	long (*unlocked_ioctl)(struct pmd_drv_file *file, unsigned int cmd, unsigned long arg);
	void *compat_ioctl;
	void *mmap;
	int (*open)(struct pmd_drv_inode *inode, struct pmd_drv_file *file);
	void *flush;
	int (*release)(struct pmd_drv_inode *inode, struct pmd_drv_file *file);
	void *fsync;
	void *aio_fsync;
	void *fasync;
	void *lock;
	void *sendpage;
	void *get_unmapped_area;
	void *check_flags;
	void *flock;
	void *splice_write;
	void *splice_read;
	void *setlease;
	void *fallocate;
};

struct pmd_drv_file {
	const struct pmd_drv_file_operations *f_op;
	void *private_data;
	unsigned int f_mode;
};

/* How the driver's file was opened, in its f_mode. */
#define PMD_DRV_FMODE_READ 0x1u
#define PMD_DRV_FMODE_WRITE 0x2u

struct pmd_drv_path {
	union {
		long long align;
		void *words[4];
	} impl;
};

struct pmd_drv_kstat {
	long long size;
	unsigned short mode;
	unsigned int uid;
	unsigned int gid;
};

/* The driver's open and lookup flags: the target's values. */
#define PMD_DRV_O_ACCMODE 0x0003
#define PMD_DRV_O_CREAT 0x0100
#define PMD_DRV_O_TRUNC 0x0200
#define PMD_DRV_O_DIRECTORY 0x10000
#define PMD_DRV_O_NONBLOCK 0x0080
#define PMD_DRV_O_EXCL 0x0400
#define PMD_DRV_O_NOFOLLOW 0x20000
#define PMD_DRV_LOOKUP_FOLLOW 0x0001

/* The driver's zero-filled allocation flag, GFP_KERNEL of the kernel it was written for. */
#define PMD_DRV_GFP_KERNEL 0xD0u

#endif
