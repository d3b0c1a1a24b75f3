/* SPDX-License-Identifier: GPL-2.0-only */
/* The GPON PHY I2C transport, gponPhy_write and gponPhy_read, on an I2C client of the kernel's
 * I2C core: the board-support modules' road to the PMD's bus.
 *
 * On the wire a write is one message, the frame (its 6-byte header and payload); a read is the
 * header written, then a repeated start and len bytes read, which land at the start of buf, over
 * the header. Each returns len when every message went, -1 otherwise. Process context: the I2C
 * core sleeps, and serialises the bus between callers.
 */
#ifndef PMD_KERNEL_LINUX_PMD_FRAMES_H
#define PMD_KERNEL_LINUX_PMD_FRAMES_H

#include <linux/types.h>

struct i2c_client;

int pmd_frames_write(struct i2c_client *client, u8 *buf, u16 len);
int pmd_frames_read(struct i2c_client *client, u8 *buf, u16 len);

#endif
