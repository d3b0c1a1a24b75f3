/* The control device laser_dev. Its only working operation is the ioctl: each command is one
 * synchronous request, run whole under pmd_lock. */
#ifndef PMD_CONTROL_PMD_CONTROL_H
#define PMD_CONTROL_PMD_CONTROL_H

#include "../platform/kernel_module.h"

PMD_C_BEGIN
extern const struct file_operations pmd_file_ops;

int pmd_dev_file_open(struct inode *inode, struct file *file);
int pmd_dev_file_release(struct inode *inode, struct file *file);
long pmd_dev_file_ioctl(struct file *file, unsigned int cmd, unsigned long arg);
PMD_C_END

#endif
