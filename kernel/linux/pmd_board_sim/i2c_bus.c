// SPDX-License-Identifier: GPL-2.0-only
// The board's I2C bus: an adapter registered with the kernel's I2C core, on which the PMD answers
// at one address per client id, and the GPON PHY I2C transport the driver calls, which reaches
// the PMD through the I2C core as a real board's would.
//
// On the wire a write is one message, the frame; a read is the 6-byte header written, then a
// repeated start and len bytes read.
#include <linux/atomic.h>
#include <linux/export.h>
#include <linux/i2c.h>
#include <linux/kernel.h>
#include <linux/string.h>

#include "driver/pmd_access/pmd_wire.h"
#include "driver/platform/gpon_phy_i2c.h"
#include "kernel/linux/pmd_board_sim/board_sim.h"

static struct i2c_adapter pmd_i2c_adapter;
static struct i2c_client *pmd_i2c_clients[PMD_BOARD_I2C_CLIENTS];
static atomic64_t pmd_transfers = ATOMIC64_INIT(0);

/* The chip's side: a frame it takes is acknowledged, one it refuses is not (-ENXIO). The PMD
 * answers 7-bit addresses only; a transfer of no message, or of a shape the PMD has no frame for,
 * is not supported.
 */
static int pmd_i2c_xfer(struct i2c_adapter *adap, struct i2c_msg *msgs, int num)
{
	unsigned int client;
	int rc;
	int i;

	if (num < 1 || num > 2)
		return -EOPNOTSUPP;
	for (i = 0; i < num; i++) {
		if (msgs[i].flags & I2C_M_TEN)
			return -EOPNOTSUPP;
	}
	client = msgs[0].addr - PMD_BOARD_I2C_ADDR;
	if (msgs[0].addr < PMD_BOARD_I2C_ADDR || client >= PMD_BOARD_I2C_CLIENTS)
		return -ENXIO;
	if (num == 1 && !(msgs[0].flags & I2C_M_RD)) {
		rc = pmd_board_chip_write((u8)client, msgs[0].buf, msgs[0].len);
	} else if (num == 2 && !(msgs[0].flags & I2C_M_RD) && (msgs[1].flags & I2C_M_RD) &&
		   msgs[1].addr == msgs[0].addr && msgs[0].len == PMD_FRAME_HEADER_LEN) {
		rc = pmd_board_chip_read((u8)client, msgs[0].buf, msgs[1].buf, msgs[1].len);
	} else {
		return -EOPNOTSUPP;
	}
	return rc < 0 ? -ENXIO : num;
}

static u32 pmd_i2c_functionality(struct i2c_adapter *adap)
{
	return I2C_FUNC_I2C;
}

static const struct i2c_algorithm pmd_i2c_algorithm = {
	.master_xfer = pmd_i2c_xfer,
	.functionality = pmd_i2c_functionality,
};

int pmd_board_i2c_init(void)
{
	int rc;
	int i;

	pmd_i2c_adapter.owner = THIS_MODULE;
	pmd_i2c_adapter.algo = &pmd_i2c_algorithm;
	strscpy(pmd_i2c_adapter.name, "pmd-board", sizeof(pmd_i2c_adapter.name));
	rc = i2c_add_adapter(&pmd_i2c_adapter);
	if (rc != 0)
		return rc;
	for (i = 0; i < PMD_BOARD_I2C_CLIENTS; i++) {
		pmd_i2c_clients[i] = i2c_new_dummy_device(&pmd_i2c_adapter, PMD_BOARD_I2C_ADDR + i);
		if (IS_ERR(pmd_i2c_clients[i])) {
			rc = PTR_ERR(pmd_i2c_clients[i]);
			pmd_i2c_clients[i] = NULL;
			pmd_board_i2c_exit();
			return rc;
		}
	}
	return 0;
}

void pmd_board_i2c_exit(void)
{
	int i;

	for (i = 0; i < PMD_BOARD_I2C_CLIENTS; i++) {
		i2c_unregister_device(pmd_i2c_clients[i]);
		pmd_i2c_clients[i] = NULL;
	}
	i2c_del_adapter(&pmd_i2c_adapter);
}

u64 pmd_board_transfers(void)
{
	return (u64)atomic64_read(&pmd_transfers);
}

static struct i2c_client *pmd_i2c_client(uint8_t client)
{
	return client < PMD_BOARD_I2C_CLIENTS ? pmd_i2c_clients[client] : NULL;
}

int gponPhy_write(u8 client, u8 *buf, u16 len)
{
	struct i2c_client *device = pmd_i2c_client(client);
	struct i2c_msg msg;

	might_sleep();
	atomic64_inc(&pmd_transfers);
	if (!device)
		return -1;
	msg.addr = device->addr;
	msg.flags = 0;
	msg.len = len;
	msg.buf = buf;
	return i2c_transfer(device->adapter, &msg, 1) == 1 ? len : -1;
}
EXPORT_SYMBOL(gponPhy_write);

/* The answer lands at the start of buf, over the header, which goes out first. */
int gponPhy_read(u8 client, u8 *buf, u16 len)
{
	struct i2c_client *device = pmd_i2c_client(client);
	u8 header[PMD_FRAME_HEADER_LEN];
	struct i2c_msg msgs[2];

	might_sleep();
	atomic64_inc(&pmd_transfers);
	if (!device)
		return -1;
	memcpy(header, buf, sizeof(header));
	msgs[0].addr = device->addr;
	msgs[0].flags = 0;
	msgs[0].len = sizeof(header);
	msgs[0].buf = header;
	msgs[1].addr = device->addr;
	msgs[1].flags = I2C_M_RD;
	msgs[1].len = len;
	msgs[1].buf = buf;
	return i2c_transfer(device->adapter, msgs, 2) == 2 ? len : -1;
}
EXPORT_SYMBOL(gponPhy_read);
