/* Files of the host's file system, from kernel context. They are the system's: every absolute
 * name is looked up from the system's root, whoever asks, with the caller's own rights.
 *
 * filp_open opens, or with O_CREAT creates, the file at an absolute path and returns it, or an
 * error pointer (kernel_err.h); every file it returns is closed with filp_close. With O_EXCL the
 * file is made by this open or the open fails, and a link at the name is not followed; with
 * O_NOFOLLOW a link as the last component fails the open; O_NONBLOCK keeps the open (and the
 * transfers) of a FIFO or device from waiting. kernel_read and kernel_write move up to count
 * bytes at *pos, advance *pos, and return the count moved or a negative errno. vfs_fsync makes a
 * file's data durable, or a directory's entries when the file is a directory opened with
 * O_DIRECTORY. vfs_fstat reads an open file's attributes; vfs_fchmod and vfs_fchown set its
 * permission bits and its owner, as far as the caller may (a change of owner takes the set-id
 * bits off, as chown(2) does).
 *
 * kern_path looks a path up into *path, which path_put lets go; vfs_getattr reads what it found.
 * Links in the directories on the way are followed, and with LOOKUP_FOLLOW a link as the last
 * component too, as an open follows them: with the system's protections (fs.protected_symlinks:
 * a link in a sticky, world-writable directory is followed only for its owner, or where the
 * directory's owner owns it too; -EACCES), at most 40 links in all (-ELOOP) and names shorter
 * than PATH_MAX (-ENAMETOOLONG). kern_path_parent gives the directory a found file lies in, as
 * a found path of its own, and the file's name there, ended by a NUL: -ENAMETOOLONG when the
 * name and its NUL do not fit size bytes, -EBUSY for a file mounted over a name (no directory's
 * entry of its own to replace).
 *
 * The calls on a name in a found directory take one component, never a path (-EINVAL):
 * file_open_root opens name there as filp_open would, but never through a link at the name
 * (".": the directory itself); kern_unlinkat removes a name that is not a directory (a link
 * itself, never what it points to); kern_renameat moves one file over another in one step: a
 * reader finds either the old file or the new one whole, never a mix. All return 0 or a negative
 * errno unless said otherwise, and all may sleep. (The driver's errno values are errno-base's:
 * a platform whose lookup refuses with another gives the driver the nearest of those.)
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
#define O_NONBLOCK 0x0080
#define O_CREAT 0x0100
#define O_TRUNC 0x0200
#define O_EXCL 0x0400
#define O_DIRECTORY 0x10000
#define O_NOFOLLOW 0x20000

#define LOOKUP_FOLLOW 0x0001

typedef unsigned short umode_t;

struct path {
    union {
        long long align;
        void *words[4];
    } impl; /* the platform's lookup lives here */
};

/* What the driver reads of a file's attributes. mode holds the permission bits (07777) and the
 * file's type (KSTAT_TYPE_MASK), coded as on every Linux. */
struct kstat {
    loff_t size;
    umode_t mode;
    uint32_t uid;
    uint32_t gid;
};

#define KSTAT_PERMISSIONS 07777
#define KSTAT_TYPE_MASK 0170000
#define KSTAT_TYPE_FIFO 0010000
#define KSTAT_TYPE_CHR 0020000
#define KSTAT_TYPE_DIR 0040000
#define KSTAT_TYPE_BLK 0060000
#define KSTAT_TYPE_REG 0100000
#define KSTAT_TYPE_LNK 0120000
#define KSTAT_TYPE_SOCK 0140000

PMD_C_BEGIN
struct file *filp_open(const char *filename, int flags, umode_t mode);
int filp_close(struct file *filp, fl_owner_t id);
long kernel_read(struct file *file, void *buf, size_t count, loff_t *pos);
long kernel_write(struct file *file, const void *buf, size_t count, loff_t *pos);
int vfs_fsync(struct file *file, int datasync);
int vfs_fstat(struct file *file, struct kstat *stat);
int vfs_fchmod(struct file *file, umode_t mode);
int vfs_fchown(struct file *file, uint32_t uid, uint32_t gid);
int kern_path(const char *name, unsigned int flags, struct path *path);
int kern_path_parent(struct path *path, struct path *parent, char *name, int size);
int vfs_getattr(struct path *path, struct kstat *stat);
void path_put(struct path *path);
struct file *file_open_root(struct path *dir, const char *name, int flags, umode_t mode);
int kern_unlinkat(struct path *dir, const char *name);
int kern_renameat(struct path *dir, const char *oldname, const char *newname);
PMD_C_END

#endif
