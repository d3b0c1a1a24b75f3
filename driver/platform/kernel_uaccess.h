/* Copies between kernel memory and user space. Each checks every byte of the user range and
 * returns the number of bytes it could not copy: the whole size when the range does not start
 * in user space, the rest from the first unmapped byte otherwise. copy_from_user zero-fills what
 * it could not copy. */
#ifndef PMD_PLATFORM_KERNEL_UACCESS_H
#define PMD_PLATFORM_KERNEL_UACCESS_H

#include "kernel_types.h"

PMD_C_BEGIN
unsigned long copy_from_user(void *to, const void __user *from, unsigned long n);
unsigned long copy_to_user(void __user *to, const void *from, unsigned long n);
PMD_C_END

#endif
