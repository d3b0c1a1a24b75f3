// SPDX-License-Identifier: GPL-2.0-only
// The board's I2C bus: an adapter registered with the kernel's I2C core, on which the PMD answers
// at one address per client id. With pmd_node the PMD is a device on it: the I2C core makes its
// client from the bus's device-tree node where the board has one, and the board makes it from a
// firmware node of its own otherwise. Without, the bus is bare, for the board-support exports.
//
// On the wire a write is one message, the frame; a read is the 6-byte header written, then a
// repeated start and len bytes read.
//
// A test can have the chip hold the alarm's acknowledge on the wire, as a slave stretches the
// clock: armed, the next acknowledge written waits there until released (or for at most
// PMD_ACK_HOLD_MAX), so that the driver's alarm callback stays inside its transfer for as long as
// the test needs, an unload tried meanwhile.
#include <linux/atomic.h>
#include <linux/i2c.h>
#include <linux/jiffies.h>
#include <linux/kernel.h>
#include <linux/of.h>
#include <linux/platform_device.h>
#include <linux/string.h>
#include <linux/wait.h>

#include "driver/pmd_access/pmd_wire.h"
#include "kernel/linux/virtual_board/pmd_board_hw/board_hw.h"

#define PMD_ACK_HOLD_MAX (5 * HZ)

static atomic_t pmd_ack_hold = ATOMIC_INIT(PMD_ACK_HOLD_OFF);
static DECLARE_WAIT_QUEUE_HEAD(pmd_ack_hold_wait);

int pmd_board_i2c_ack_hold(void)
{
	return atomic_read(&pmd_ack_hold);
}

void pmd_board_i2c_set_ack_hold(bool on)
{
	if (on) {
		atomic_cmpxchg(&pmd_ack_hold, PMD_ACK_HOLD_OFF, PMD_ACK_HOLD_ARMED);
	} else {
		atomic_set(&pmd_ack_hold, PMD_ACK_HOLD_OFF);
		wake_up_all(&pmd_ack_hold_wait);
	}
}

/* In the caller's process context, under the adapter's bus lock, which a held transfer keeps. */
static void pmd_i2c_ack_hold(unsigned int client, const struct i2c_msg *msg)
{
	if (client != PMD_I2C_CLIENT_REG || msg->len < PMD_FRAME_HEADER_LEN ||
	    msg->buf[1] != PMD_FRAME_DIR_WRITE ||
	    pmd_wire_get_be32(msg->buf + 2) != PMD_ALARM_ACK_ADDR)
		return;
	if (atomic_cmpxchg(&pmd_ack_hold, PMD_ACK_HOLD_ARMED, PMD_ACK_HOLD_HELD) !=
	    PMD_ACK_HOLD_ARMED)
		return;
	wait_event_timeout(pmd_ack_hold_wait, atomic_read(&pmd_ack_hold) != PMD_ACK_HOLD_HELD,
			   PMD_ACK_HOLD_MAX);
	atomic_cmpxchg(&pmd_ack_hold, PMD_ACK_HOLD_HELD, PMD_ACK_HOLD_OFF);
}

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
		pmd_i2c_ack_hold(client, &msgs[0]);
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

int pmd_board_i2c_probe(struct platform_device *pdev)
{
	struct device *dev = &pdev->dev;
	struct i2c_adapter *adapter;
	int rc;

	adapter = devm_kzalloc(dev, sizeof(*adapter), GFP_KERNEL);
	if (!adapter)
		return -ENOMEM;
	adapter->owner = THIS_MODULE;
	adapter->algo = &pmd_i2c_algorithm;
	adapter->dev.parent = dev;
	strscpy(adapter->name, PMD_BOARD_I2C_NAME, sizeof(adapter->name));
	/* The I2C core makes the clients of the bus's node as it registers the adapter. */
	if (pmd_board_pmd_node)
		adapter->dev.of_node = dev->of_node;
	rc = i2c_add_adapter(adapter);
	if (rc != 0) {
		dev_err(dev, "cannot add the I2C adapter: %d\n", rc);
		return rc;
	}
	if (pmd_board_pmd_node && !dev->of_node) {
		rc = pmd_board_node_add(adapter);
		if (rc != 0) {
			i2c_del_adapter(adapter);
			return rc;
		}
	}
	platform_set_drvdata(pdev, adapter);
	return 0;
}

void pmd_board_i2c_remove(struct platform_device *pdev)
{
	struct i2c_adapter *adapter = platform_get_drvdata(pdev);

	/* The adapter's clients go with it, the PMD's too. */
	i2c_del_adapter(adapter);
	if (pmd_board_pmd_node && !pdev->dev.of_node)
		pmd_board_node_remove();
}
