// SPDX-License-Identifier: GPL-2.0-only
// The PMD's frames through the kernel's I2C core (pmd_frames.h says what goes on the wire).
#include <linux/i2c.h>
#include <linux/kernel.h>
#include <linux/string.h>

#include "driver/pmd_access/pmd_wire.h"
#include "kernel/linux/bsp_common/pmd_frames.h"

int pmd_frames_write(struct i2c_client *client, u8 *buf, u16 len)
{
	struct i2c_msg msg = {
		.addr = client->addr,
		.flags = 0,
		.len = len,
		.buf = buf,
	};

	might_sleep();
	return i2c_transfer(client->adapter, &msg, 1) == 1 ? len : -1;
}

int pmd_frames_read(struct i2c_client *client, u8 *buf, u16 len)
{
	u8 header[PMD_FRAME_HEADER_LEN];
	struct i2c_msg msgs[2] = {
		{ .addr = client->addr, .flags = 0, .len = sizeof(header), .buf = header },
		{ .addr = client->addr, .flags = I2C_M_RD, .len = len, .buf = buf },
	};

	might_sleep();
	memcpy(header, buf, sizeof(header));
	return i2c_transfer(client->adapter, msgs, 2) == 2 ? len : -1;
}
