/* SPDX-License-Identifier: GPL-2.0-only */
/* The kernel glue of the PMD driver: every kernel service the driver's platform headers declare,
 * under the name pmd_kernel_NAME (kernel_names.list), on the kernel's own services.
 *
 * The contexts the glue's entry points run in:
 *
 *   entry point                                  context
 *   module init and exit                         process (insmod, rmmod)
 *   the device's open, release, unlocked_ioctl,  process (the calling program)
 *     compat_ioctl (a 32-bit program's)
 *   the timer's expiry, calling the driver's     softirq (timer); must not sleep
 *     handler
 *   mod_timer, __wake_up, wake_up_process,       any the driver calls them from: process, and
 *     kthread_should_stop, get_current,          the timer's softirq for mod_timer and __wake_up
 *     msecs_to_jiffies, platform_jiffies
 *   printk                                       any; takes a raw spinlock of its own, with
 *                                                interrupts off, for its unended lines' slots
 *   kzalloc, kfree, copy_{from,to}_user,         process; each of those that may sleep asks
 *     mutex_lock/unlock, del_timer_sync,         might_sleep() (pmd_glue_might_sleep)
 *     kthread_create_on_node, kthread_stop,
 *     prepare_to_wait, schedule, finish_wait,
 *     the file calls and lookups, __register_chrdev and
 *     __unregister_chrdev
 *
 * The driver's alarm handler runs in hard interrupt context and calls nothing of the glue's.
 */
#ifndef PMD_KERNEL_LINUX_PMD_GLUE_H
#define PMD_KERNEL_LINUX_PMD_GLUE_H

#include <linux/compiler.h>
#include <linux/spinlock.h>
#include <linux/types.h>

#include "kernel/linux/pmd_dev/pmd_driver_abi.h"

struct task_struct;

/* The services themselves, each defined in the glue_*.c of its kind. */
__printf(1, 2) int pmd_kernel_printk(const char *fmt, ...);
void *pmd_kernel_kzalloc(size_t size, unsigned int flags);
void pmd_kernel_kfree(const void *ptr);
unsigned long pmd_kernel_copy_from_user(void *to, const void *from, unsigned long n);
unsigned long pmd_kernel_copy_to_user(void *to, const void *from, unsigned long n);
void pmd_kernel___mutex_init(struct pmd_drv_mutex *lock, const char *name,
			     struct pmd_drv_lock_class_key *key);
void pmd_kernel_mutex_lock(struct pmd_drv_mutex *lock);
void pmd_kernel_mutex_unlock(struct pmd_drv_mutex *lock);
void pmd_kernel_init_timer_key(struct pmd_drv_timer_list *timer, const char *name,
			       struct pmd_drv_lock_class_key *key);
int pmd_kernel_mod_timer(struct pmd_drv_timer_list *timer, unsigned long expires);
int pmd_kernel_del_timer_sync(struct pmd_drv_timer_list *timer);
unsigned long pmd_kernel_msecs_to_jiffies(const unsigned int m);
unsigned long pmd_kernel_platform_jiffies(void);
__printf(4, 5)
struct task_struct *pmd_kernel_kthread_create_on_node(int (*threadfn)(void *data), void *data,
						      int node, const char namefmt[], ...);
int pmd_kernel_wake_up_process(struct task_struct *task);
int pmd_kernel_kthread_stop(struct task_struct *task);
int pmd_kernel_kthread_should_stop(void);
struct task_struct *pmd_kernel_get_current(void);
void pmd_kernel_schedule(void);
void pmd_kernel___init_waitqueue_head(struct pmd_drv_wait_queue_head *q, const char *name,
				      struct pmd_drv_lock_class_key *key);
void pmd_kernel_prepare_to_wait(struct pmd_drv_wait_queue_head *q,
				struct pmd_drv_wait_queue_entry *wait, int state);
void pmd_kernel_finish_wait(struct pmd_drv_wait_queue_head *q,
			    struct pmd_drv_wait_queue_entry *wait);
void pmd_kernel___wake_up(struct pmd_drv_wait_queue_head *q, unsigned int mode, int nr_exclusive,
			  void *key);
int pmd_kernel___register_chrdev(unsigned int major, unsigned int baseminor, unsigned int count,
				 const char *name, const struct pmd_drv_file_operations *fops);
void pmd_kernel___unregister_chrdev(unsigned int major, unsigned int baseminor, unsigned int count,
				    const char *name);
struct pmd_drv_file *pmd_kernel_filp_open(const char *filename, int flags, unsigned short mode);
int pmd_kernel_filp_close(struct pmd_drv_file *file, void *id);
long pmd_kernel_kernel_read(struct pmd_drv_file *file, void *buf, size_t count, loff_t *pos);
long pmd_kernel_kernel_write(struct pmd_drv_file *file, const void *buf, size_t count, loff_t *pos);
int pmd_kernel_vfs_fsync(struct pmd_drv_file *file, int datasync);
int pmd_kernel_kern_path(const char *name, unsigned int flags, struct pmd_drv_path *path);
int pmd_kernel_kern_path_parent(struct pmd_drv_path *path, struct pmd_drv_path *parent, char *name,
				int size);
int pmd_kernel_vfs_getattr(struct pmd_drv_path *path, struct pmd_drv_kstat *stat);
void pmd_kernel_path_put(struct pmd_drv_path *path);
struct pmd_drv_file *pmd_kernel_file_open_root(struct pmd_drv_path *dir, const char *name,
					       int flags, unsigned short mode);
int pmd_kernel_kern_unlinkat(struct pmd_drv_path *dir, const char *name);
int pmd_kernel_kern_renameat(struct pmd_drv_path *dir, const char *oldname, const char *newname);
int pmd_kernel_vfs_fstat(struct pmd_drv_file *file, struct pmd_drv_kstat *stat);
int pmd_kernel_vfs_fchmod(struct pmd_drv_file *file, unsigned short mode);
int pmd_kernel_vfs_fchown(struct pmd_drv_file *file, u32 uid, u32 gid);
/* The driver's own load and unload, which the glue's module routines call. */
int pmd_kernel_init_module(void);
void pmd_kernel_cleanup_module(void);

/* The kernel's mutex, timer and wait queue head grow with its lock debugging (lockdep makes a mutex
 * three times the size), so none fits the room the driver's headers give its record: the glue keeps
 * each in a slot of a small set, one set per kind, and the record's room holds the slot's address.
 * A set is its slots' owners (the driver's records), under its lock; its objects are an array of
 * PMD_GLUE_SLOTS beside it, of the same index.
 */
#define PMD_GLUE_SLOTS 4 /* of each kind: the driver has one of each; the rest are spare */

struct pmd_glue_slots {
	spinlock_t lock; /* guards owner[] */
	void *owner[PMD_GLUE_SLOTS];
	const char *kind; /* what its objects are, for the warning when every slot is taken */
};

#define PMD_GLUE_SLOTS_INIT(name, what) \
	{ .lock = __SPIN_LOCK_UNLOCKED(name.lock), .kind = what }

/* The slot of owner: the one it has already (its record set up again), else the first free one,
 * else -1, with a warning. Any context: the set's lock is taken with interrupts off.
 */
int pmd_glue_slot_take(struct pmd_glue_slots *slots, void *owner);
/* The slot is free again, for another owner. */
void pmd_glue_slot_free(struct pmd_glue_slots *slots, int slot);

/* The driver's services may sleep: one called from a context that must not is the driver's
 * bug, and is reported as the kernel's lock debugging would, whether or not that is built in.
 */
void pmd_glue_might_sleep(const char *operation);

/* What the glue checks at unload and after a failed load: every allocation freed, no timer
 * pending, no thread left, the device region given back. Each leftover is a warning, and is
 * then taken back so that the module's code can go.
 */
void pmd_glue_alloc_leftovers(const char *when);
void pmd_glue_timer_leftovers(const char *when);
void pmd_glue_thread_leftovers(const char *when);
void pmd_glue_chrdev_leftovers(const char *when);
/* Prints whatever line a caller left unended, whole as it is. */
void pmd_glue_log_flush(void);

/* A service of the glue's failed during the load, with this result, which the driver passes on
 * without a line of its own: the load's failure line names it. The first one counts.
 */
void pmd_glue_load_failure(const char *what, int rc);

/* The test build's checks of the glue itself, at load when asked for (glue_selftest.c); nothing
 * in the production module.
 */
void pmd_glue_selftest(void);

/* The module's init has returned 0: its devices may be opened from now on. */
void pmd_glue_chrdev_up(void);

#endif
