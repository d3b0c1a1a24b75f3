/* The module record and character devices.
 *
 * A module names itself in __this_module. The kernel holds a reference on the module that owns
 * a file's operations while the file is open, and refuses to unload the module until every
 * such file is closed. */
#ifndef PMD_PLATFORM_KERNEL_MODULE_H
#define PMD_PLATFORM_KERNEL_MODULE_H

#include "kernel_types.h"

struct module {
    const char *name;
    const char *description;
    const char *const *depends; /* modules that must be loaded first, null-terminated */
};

struct inode {
    unsigned int i_rdev_major;
    unsigned int i_rdev_minor;
};

struct file;
struct kiocb;
struct iovec;
struct poll_table_struct;
struct vm_area_struct;
struct file_lock;
struct page;
struct pipe_inode_info;
typedef void *fl_owner_t;
typedef int (*filldir_t)(void *, const char *, int, loff_t, uint64_t, unsigned int);

/* In the member order of the Linux 3.4 kernel. */
struct file_operations {
    struct module *owner;
    loff_t (*llseek)(struct file *, loff_t, int);
    long (*read)(struct file *, char __user *, size_t, loff_t *);
    long (*write)(struct file *, const char __user *, size_t, loff_t *);
    long (*aio_read)(struct kiocb *, const struct iovec *, unsigned long, loff_t);
    long (*aio_write)(struct kiocb *, const struct iovec *, unsigned long, loff_t);
    int (*readdir)(struct file *, void *, filldir_t);
    unsigned int (*poll)(struct file *, struct poll_table_struct *);
    long (*unlocked_ioctl)(struct file *, unsigned int, unsigned long);
    long (*compat_ioctl)(struct file *, unsigned int, unsigned long);
    int (*mmap)(struct file *, struct vm_area_struct *);
    int (*open)(struct inode *, struct file *);
    int (*flush)(struct file *, fl_owner_t id);
    int (*release)(struct inode *, struct file *);
    int (*fsync)(struct file *, loff_t, loff_t, int datasync);
    int (*aio_fsync)(struct kiocb *, int datasync);
    int (*fasync)(int, struct file *, int);
    int (*lock)(struct file *, int, struct file_lock *);
    long (*sendpage)(struct file *, struct page *, int, size_t, loff_t *, int);
    unsigned long (*get_unmapped_area)(struct file *, unsigned long, unsigned long, unsigned long,
                                       unsigned long);
    int (*check_flags)(int);
    int (*flock)(struct file *, int, struct file_lock *);
    long (*splice_write)(struct pipe_inode_info *, struct file *, loff_t *, size_t, unsigned int);
    long (*splice_read)(struct file *, loff_t *, struct pipe_inode_info *, size_t, unsigned int);
    int (*setlease)(struct file *, long, struct file_lock **);
    long (*fallocate)(struct file *file, int mode, loff_t offset, loff_t len);
};

/* How a file was opened: FMODE_READ for O_RDONLY or O_RDWR, FMODE_WRITE for O_WRONLY or O_RDWR. */
typedef unsigned int fmode_t;
#define FMODE_READ 0x1u
#define FMODE_WRITE 0x2u

struct file {
    const struct file_operations *f_op;
    void *private_data;
    fmode_t f_mode;
};

PMD_C_BEGIN
extern struct module __this_module;
/* The module's load and unload routines. */
int init_module(void);
void cleanup_module(void);

/* 0 when the region major:baseminor..baseminor+count-1 was registered (a major of 0 asks for a
 * free one and returns it); a negative errno when it could not be, e.g. -EBUSY when the major is
 * held by another driver. */
int __register_chrdev(unsigned int major, unsigned int baseminor, unsigned int count,
                      const char *name, const struct file_operations *fops);
void __unregister_chrdev(unsigned int major, unsigned int baseminor, unsigned int count,
                         const char *name);
PMD_C_END

#define THIS_MODULE (&__this_module)

#endif
