/* Basic types shared by every platform interface of the driver. */
#ifndef PMD_PLATFORM_KERNEL_TYPES_H
#define PMD_PLATFORM_KERNEL_TYPES_H

/* In a kernel's own C (its glue and board modules) the kernel's headers give the fixed-width
 * types; everywhere else the compiler's freestanding headers do. */
#ifdef __KERNEL__
#include <linux/types.h>
#else
#include <stddef.h>
#include <stdint.h>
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

typedef unsigned int gfp_t;
typedef int64_t loff_t;

#endif
