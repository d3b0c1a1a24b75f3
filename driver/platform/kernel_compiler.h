/* Single-copy accesses to words shared between contexts without a lock (the kernel's
 * READ_ONCE/WRITE_ONCE). The ordering that matters comes from the lock of the object the
 * contexts meet on; these only keep the compiler from tearing, caching or inventing accesses. */
#ifndef PMD_PLATFORM_KERNEL_COMPILER_H
#define PMD_PLATFORM_KERNEL_COMPILER_H

#define READ_ONCE(x) __atomic_load_n(&(x), __ATOMIC_RELAXED)
#define WRITE_ONCE(x, v) __atomic_store_n(&(x), (v), __ATOMIC_RELAXED)

#endif
