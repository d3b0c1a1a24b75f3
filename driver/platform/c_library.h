/* The few C library routines the driver uses; a kernel provides the same. */
#ifndef PMD_PLATFORM_C_LIBRARY_H
#define PMD_PLATFORM_C_LIBRARY_H

#include "kernel_types.h"

PMD_C_BEGIN
void *memcpy(void *dest, const void *src, size_t n);
void *memset(void *s, int c, size_t n);
int memcmp(const void *a, const void *b, size_t n);
size_t strlen(const char *s);
int strcmp(const char *a, const char *b);
PMD_C_END

#endif
