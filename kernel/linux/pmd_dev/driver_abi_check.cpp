// SPDX-License-Identifier: GPL-2.0-only
// Holds the glue's view of the driver's platform records (pmd_driver_abi.h) against the driver's
// own platform headers: the same size, alignment and member offsets, or the build stops. It
// makes no code.
#include <stddef.h>
#include <stdint.h>

#include "driver/platform/kernel_alloc.h"
#include "driver/platform/kernel_fs.h"
#include "driver/platform/kernel_module.h"
#include "driver/platform/kernel_sync.h"
#include "driver/platform/kernel_thread.h"
#include "driver/platform/kernel_timer.h"
#include "kernel/linux/pmd_dev/pmd_driver_abi.h"

// Pairs each driver record with its pmd_drv_ counterpart in static assertions, first the record as
// a whole, then the members by name, then the flag values both sides use. A change to either set
// of headers that breaks a pairing fails the build with a message naming the pair.
#define PMD_SAME_RECORD(driver, glue)                                                              \
    static_assert(sizeof(driver) == sizeof(glue) && alignof(driver) == alignof(glue),             \
                  #glue " has the size and alignment of " #driver)
// One name serves both sides, so a member must be spelled alike in the two records. Offset and
// size are compared, not type. The null pointer is never dereferenced, because sizeof does not
// evaluate its operand.
#define PMD_SAME_MEMBER(driver, glue, member)                                                      \
    static_assert(offsetof(driver, member) == offsetof(glue, member) &&                            \
                      sizeof(((driver *)0)->member) == sizeof(((glue *)0)->member),                \
                  #glue "." #member " lies where " #driver "." #member " does")

// Compared only as a whole, with no member checked.
PMD_SAME_RECORD(struct lock_class_key, struct pmd_drv_lock_class_key);
PMD_SAME_RECORD(struct mutex, struct pmd_drv_mutex);
PMD_SAME_MEMBER(struct mutex, struct pmd_drv_mutex, impl);
PMD_SAME_MEMBER(struct mutex, struct pmd_drv_mutex, name);

// The member checks add what the record check cannot see: two members of equal size could trade
// places and leave the record's size and alignment unchanged.
PMD_SAME_RECORD(struct timer_list, struct pmd_drv_timer_list);
PMD_SAME_MEMBER(struct timer_list, struct pmd_drv_timer_list, expires);
PMD_SAME_MEMBER(struct timer_list, struct pmd_drv_timer_list, function);
PMD_SAME_MEMBER(struct timer_list, struct pmd_drv_timer_list, data);
PMD_SAME_MEMBER(struct timer_list, struct pmd_drv_timer_list, impl);

// The driver's side of the two wait queue pairs is named by typedef, the glue's by struct tag.
PMD_SAME_RECORD(wait_queue_t, struct pmd_drv_wait_queue_entry);
PMD_SAME_MEMBER(wait_queue_t, struct pmd_drv_wait_queue_entry, flags);
PMD_SAME_MEMBER(wait_queue_t, struct pmd_drv_wait_queue_entry, task);
PMD_SAME_MEMBER(wait_queue_t, struct pmd_drv_wait_queue_entry, impl);
PMD_SAME_RECORD(wait_queue_head_t, struct pmd_drv_wait_queue_head);
PMD_SAME_MEMBER(wait_queue_head_t, struct pmd_drv_wait_queue_head, lock);
PMD_SAME_MEMBER(wait_queue_head_t, struct pmd_drv_wait_queue_head, first);
PMD_SAME_MEMBER(wait_queue_head_t, struct pmd_drv_wait_queue_head, name);

PMD_SAME_RECORD(struct module, struct pmd_drv_module);
PMD_SAME_MEMBER(struct module, struct pmd_drv_module, name);
PMD_SAME_MEMBER(struct module, struct pmd_drv_module, description);
PMD_SAME_MEMBER(struct module, struct pmd_drv_module, depends);
PMD_SAME_RECORD(struct inode, struct pmd_drv_inode);
PMD_SAME_MEMBER(struct inode, struct pmd_drv_inode, i_rdev_major);
PMD_SAME_MEMBER(struct inode, struct pmd_drv_inode, i_rdev_minor);
PMD_SAME_RECORD(struct file, struct pmd_drv_file);
PMD_SAME_MEMBER(struct file, struct pmd_drv_file, f_op);
PMD_SAME_MEMBER(struct file, struct pmd_drv_file, private_data);
PMD_SAME_MEMBER(struct file, struct pmd_drv_file, f_mode);
// The mode bits must be equal in value, since they are passed in the driver's own encoding.
static_assert(FMODE_READ == PMD_DRV_FMODE_READ && FMODE_WRITE == PMD_DRV_FMODE_WRITE,
              "the glue passes a file's open mode in the driver's bits");
// A swap of two callbacks, such as open and release, would keep the record's size, so each one's
// offset is checked.
PMD_SAME_RECORD(struct file_operations, struct pmd_drv_file_operations);
PMD_SAME_MEMBER(struct file_operations, struct pmd_drv_file_operations, owner);
PMD_SAME_MEMBER(struct file_operations, struct pmd_drv_file_operations, unlocked_ioctl);
PMD_SAME_MEMBER(struct file_operations, struct pmd_drv_file_operations, open);
PMD_SAME_MEMBER(struct file_operations, struct pmd_drv_file_operations, release);
PMD_SAME_MEMBER(struct file_operations, struct pmd_drv_file_operations, fallocate);

// Only the size and alignment are held equal here; no member is compared.
PMD_SAME_RECORD(struct path, struct pmd_drv_path);
PMD_SAME_RECORD(struct kstat, struct pmd_drv_kstat);
PMD_SAME_MEMBER(struct kstat, struct pmd_drv_kstat, size);
PMD_SAME_MEMBER(struct kstat, struct pmd_drv_kstat, mode);
PMD_SAME_MEMBER(struct kstat, struct pmd_drv_kstat, uid);
PMD_SAME_MEMBER(struct kstat, struct pmd_drv_kstat, gid);
// The driver's three access modes ORed together must equal the glue's mask: with the usual Linux
// values 0, 1 and 2 that is 3. A flag that differed would be translated as another one or missed.
static_assert((O_RDONLY | O_WRONLY | O_RDWR) == PMD_DRV_O_ACCMODE && O_CREAT == PMD_DRV_O_CREAT &&
                  O_TRUNC == PMD_DRV_O_TRUNC && O_DIRECTORY == PMD_DRV_O_DIRECTORY &&
                  O_NONBLOCK == PMD_DRV_O_NONBLOCK && O_EXCL == PMD_DRV_O_EXCL &&
                  O_NOFOLLOW == PMD_DRV_O_NOFOLLOW &&
                  LOOKUP_FOLLOW == PMD_DRV_LOOKUP_FOLLOW,
              "the glue translates the flags the driver passes");

// Only this allocation flag is compared, so a further flag used by the driver would need its own
// check here.
static_assert(GFP_KERNEL == PMD_DRV_GFP_KERNEL, "the driver asks for memory with the flag the glue knows");
