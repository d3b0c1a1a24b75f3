/* Files of the host's file system, from kernel context.
 *
 * filp_open opens, or with O_CREAT creates, the file at an absolute path and returns it, or an
 * error pointer (kernel_err.h); every file it returns is closed with filp_close. kernel_read and
 * kernel_write move up to count bytes at *pos, advance *pos, and return the count moved or a
 * negative errno. vfs_fsync makes a file's data durable, or a directory's entries when the file
 * is a directory opened with O_DIRECTORY. kern_path looks a path up (LOOKUP_FOLLOW follows
 * symbolic links) into *path, which path_put lets go; vfs_getattr reads what it found.
 * kern_rename moves one file over another of the same directory in one step: a reader finds
 * either the old file or the new one whole, never a mix. All return 0 or a negative errno, and
 * all may sleep.
 *
 * The open flags carry the target's values; a platform with other values translates them. */
#ifndef PMD_PLATFORM_KERNEL_FS_H
#define PMD_PLATFORM_KERNEL_FS_H

#include "kernel_err.h"
#include "kernel_module.h"
#include "kernel_types.h"

#define O_RDONLY 0x0000
#define O_WRONLY 0x0001
#define O_RDWR 0x0002
#define O_CREAT 0x0100
#define O_TRUNC 0x0200
#define O_DIRECTORY 0x10000

#define LOOKUP_FOLLOW 0x0001

typedef unsigned short umode_t;

struct path {
    union {
        long long align;
        void *words[4];
    } impl; /* the platform's lookup lives here */
};

/* What the driver reads of a file's attributes. */
struct kstat {
    loff_t size;
};

PMD_C_BEGIN
struct file *filp_open(const char *filename, int flags, umode_t mode);
int filp_close(struct file *filp, fl_owner_t id);
long kernel_read(struct file *file, void *buf, size_t count, loff_t *pos);
long kernel_write(struct file *file, const void *buf, size_t count, loff_t *pos);
int vfs_fsync(struct file *file, int datasync);
int kern_path(const char *name, unsigned int flags, struct path *path);
int vfs_getattr(struct path *path, struct kstat *stat);
void path_put(struct path *path);
int kern_rename(const char *oldname, const char *newname);
PMD_C_END

#endif
