/* Error pointers: a call that returns a pointer gives a negative errno in it when it fails. */
#ifndef PMD_PLATFORM_KERNEL_ERR_H
#define PMD_PLATFORM_KERNEL_ERR_H

#include "kernel_types.h"

#define MAX_ERRNO 4095

static inline int IS_ERR(const void *ptr)
{
    return (uintptr_t)ptr >= (uintptr_t)-MAX_ERRNO;
}

static inline void *ERR_PTR(long error)
{
    return (void *)(intptr_t)error;
}

static inline long PTR_ERR(const void *ptr)
{
    return (long)(intptr_t)ptr;
}

#endif
