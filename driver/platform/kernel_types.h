/* Basic types shared by every platform interface of the driver. */
#ifndef PMD_PLATFORM_KERNEL_TYPES_H
#define PMD_PLATFORM_KERNEL_TYPES_H

/* In a kernel's own C (its glue and board modules) the kernel's headers give the fixed-width
 * types, and gfp_t and loff_t as the kernel has them (its gfp_t a type of its own to sparse);
 * everywhere else the compiler's freestanding headers do, and the two are declared here. */
#ifdef __KERNEL__
#include <linux/types.h>
#else
#include <stddef.h>
#include <stdint.h>

typedef unsigned int gfp_t;
typedef int64_t loff_t;
#endif

#ifdef __cplusplus
#define PMD_C_BEGIN extern "C" {
#define PMD_C_END }
#else
#define PMD_C_BEGIN
#define PMD_C_END
#endif

/* Marks a pointer into user space; such a pointer is only ever handed to the user-copy routines. */
#ifndef __user
#define __user
#endif

#endif
