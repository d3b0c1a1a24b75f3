/* SPDX-License-Identifier: GPL-2.0-only */
/* What differs between the kernel versions the board-support modules build against, in this one
 * place.
 */
#ifndef PMD_KERNEL_LINUX_BSP_COMPAT_H
#define PMD_KERNEL_LINUX_BSP_COMPAT_H

#include <linux/i2c.h>
#include <linux/version.h>

/* An i2c_driver's probe takes the client alone: as probe_new up to 6.2, as probe from 6.3 on. */
#if LINUX_VERSION_CODE >= KERNEL_VERSION(6, 3, 0)
#define PMD_COMPAT_I2C_PROBE(fn) .probe = fn
#else
#define PMD_COMPAT_I2C_PROBE(fn) .probe_new = fn
#endif

#endif
