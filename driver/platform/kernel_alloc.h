/* Zero-filled allocation. GFP_KERNEL may sleep for memory, so it is asked for in process
 * context only. kzalloc returns null when no memory can be had. */
#ifndef PMD_PLATFORM_KERNEL_ALLOC_H
#define PMD_PLATFORM_KERNEL_ALLOC_H

#include "kernel_types.h"

#define GFP_KERNEL 0xD0u

PMD_C_BEGIN
void *kzalloc(size_t size, gfp_t flags);
void kfree(const void *ptr);
PMD_C_END

#endif
