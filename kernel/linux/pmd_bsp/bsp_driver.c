// SPDX-License-Identifier: GPL-2.0-only
// The PMD's board support on the Linux device model: the binding (probe, remove, the load of the
// driver once bound) and the board calls (pmd_bsp.h says what each answers).
#include <linux/device.h>
#include <linux/export.h>
#include <linux/gpio/consumer.h>
#include <linux/i2c.h>
#include <linux/interrupt.h>
#include <linux/kmod.h>
#include <linux/mod_devicetable.h>
#include <linux/module.h>
#include <linux/property.h>
#include <linux/rwsem.h>
#include <linux/workqueue.h>

#include "driver/platform/board_support.h"
#include "driver/platform/gpon_phy_i2c.h"
#include "driver/pmd_access/pmd_wire.h"
#include "kernel/linux/bsp_common/alarm_line.h"
#include "kernel/linux/bsp_common/bsp_compat.h"
#include "kernel/linux/bsp_common/pmd_frames.h"
#include "kernel/linux/pmd_bsp/pmd_binding.h"
#include "kernel/linux/pmd_bsp/pmd_bsp.h"

// Binds one PMD's I2C client, reset line and interrupt into the single static pmd_bsp, and answers
// the driver's board calls from that record. A probe claims the record, fills in the IRAM and DRAM
// clients, attaches the alarm line and sets the REG client last; the getters, the GPIO calls and
// the frame transfers take a NULL REG client as "nothing bound" and fail. Unbinding clears the
// record under the same rwsem, so it waits for calls in progress. The work item that loads pmd_dev
// is queued at the end of a probe and cancelled before the unbind.
static bool pmd_bsp_load_driver = true;
// Writable while the module is loaded, but read only at the end of a probe: a change counts from
// the next bind.
module_param_named(load_driver, pmd_bsp_load_driver, bool, 0644);
MODULE_PARM_DESC(load_driver, "ask for pmd_dev (request_module) once the PMD is bound [Y]");

/* What the bound PMD gave, from probe to remove: written under pmd_bsp_bound held for writing,
 * read under it held for reading.
 */
struct pmd_bsp {
	// Set well before the REG client, so a second probe is refused even while the first is still
	// binding.
	struct i2c_client *claimed;                       /* the PMD being bound or bound */
	struct i2c_client *clients[PMD_I2C_CLIENT_COUNT]; /* REG's NULL until bound whole */
	struct gpio_desc *reset;
	bool reset_output;
	u16 optics_type;
	int irq;
	struct work_struct load;
};

// A sleeping lock, because I2C transfers and gpiod_set_value_cansleep run under it.
static DECLARE_RWSEM(pmd_bsp_bound);
static struct pmd_bsp pmd_bsp;

int board_get_gpon_optics_type(uint16_t *type)
{
	int rc = -ENODEV;

	down_read(&pmd_bsp_bound);
	if (pmd_bsp.clients[PMD_I2C_CLIENT_REG]) {
		*type = pmd_bsp.optics_type;
		rc = 0;
	}
	up_read(&pmd_bsp_bound);
	return rc;
}
EXPORT_SYMBOL(board_get_gpon_optics_type);

// Fails when the client has no interrupt (irq 0 or negative). The cast loses nothing, as the probe
// refuses numbers above 0xFFFF.
int board_get_pmd_alarm_irq(uint16_t *irq)
{
	int rc = -ENODEV;

	down_read(&pmd_bsp_bound);
	if (pmd_bsp.clients[PMD_I2C_CLIENT_REG] && pmd_bsp.irq > 0) {
		*irq = (uint16_t)pmd_bsp.irq;
		rc = 0;
	}
	up_read(&pmd_bsp_bound);
	return rc;
}
EXPORT_SYMBOL(board_get_pmd_alarm_irq);

int board_get_pmd_reset_gpio(uint16_t *gpio)
{
	int rc = -ENODEV;

	down_read(&pmd_bsp_bound);
	if (pmd_bsp.clients[PMD_I2C_CLIENT_REG] && pmd_bsp.reset) {
		*gpio = PMD_BSP_RESET_VALUE;
		rc = 0;
	}
	up_read(&pmd_bsp_bound);
	return rc;
}
EXPORT_SYMBOL(board_get_pmd_reset_gpio);

// Takes the lock for writing, unlike the other board calls, because it changes reset_output. The
// line itself is not touched: any direction but output only clears the flag, and
// board_set_gpio_state then fails until output is set again.
int gpio_set_dir(u8 gpio, int dir)
{
	int rc = -ENODEV;

	down_write(&pmd_bsp_bound);
	if (pmd_bsp.clients[PMD_I2C_CLIENT_REG] && pmd_bsp.reset &&
	    gpio == (PMD_BSP_RESET_VALUE & 0xFF)) {
		/* The line has been an output since the probe, holding the PMD in reset. */
		pmd_bsp.reset_output = dir == GPIO_DIR_OUTPUT;
		rc = 0;
	}
	up_write(&pmd_bsp_bound);
	return rc;
}
EXPORT_SYMBOL(gpio_set_dir);

// Compares all 16 bits of the value, where gpio_set_dir has only the low 8 to go by. Any nonzero
// state asserts the line.
int board_set_gpio_state(u16 gpio, int state)
{
	int rc = -ENODEV;

	down_read(&pmd_bsp_bound);
	if (pmd_bsp.clients[PMD_I2C_CLIENT_REG] && pmd_bsp.reset && gpio == PMD_BSP_RESET_VALUE &&
	    pmd_bsp.reset_output) {
		gpiod_set_value_cansleep(pmd_bsp.reset, state != 0);
		rc = 0;
	}
	up_read(&pmd_bsp_bound);
	return rc;
}
EXPORT_SYMBOL(board_set_gpio_state);

int ext_irq_connect(int irq, unsigned long param, ext_irq_handler_t handler)
{
	return pmd_alarm_line_connect(irq, param, handler);
}
EXPORT_SYMBOL(ext_irq_connect);

int ext_irq_enable(int irq, int enable)
{
	return pmd_alarm_line_enable(irq, enable);
}
EXPORT_SYMBOL(ext_irq_enable);

// The id is checked before it indexes clients. REG is tested as well as the client asked for,
// since the IRAM and DRAM slots fill while a probe is still under way. The lock is held across the
// transfer, so an unbind cannot unregister the client in the middle of it.
int gponPhy_write(u8 client, u8 *buf, u16 len)
{
	int rc = -1;

	down_read(&pmd_bsp_bound);
	if (client < PMD_I2C_CLIENT_COUNT && pmd_bsp.clients[PMD_I2C_CLIENT_REG] &&
	    pmd_bsp.clients[client])
		rc = pmd_frames_write(pmd_bsp.clients[client], buf, len);
	up_read(&pmd_bsp_bound);
	return rc;
}
EXPORT_SYMBOL(gponPhy_write);

int gponPhy_read(u8 client, u8 *buf, u16 len)
{
	int rc = -1;

	down_read(&pmd_bsp_bound);
	if (client < PMD_I2C_CLIENT_COUNT && pmd_bsp.clients[PMD_I2C_CLIENT_REG] &&
	    pmd_bsp.clients[client])
		rc = pmd_frames_read(pmd_bsp.clients[client], buf, len);
	up_read(&pmd_bsp_bound);
	return rc;
}
EXPORT_SYMBOL(gponPhy_read);

static void pmd_bsp_load(struct work_struct *work)
{
	// Waits for modprobe to end; a nonzero result is a negative error or modprobe's exit status.
	// Either way the PMD stays bound.
	int rc = request_module("pmd_dev");

	if (rc != 0)
		pr_info("pmd_bsp: modprobe pmd_dev failed (%d); load the driver by hand\n", rc);
}

/* The address of client id of the node's reg, as reg-names names it: firmware-agnostic, where
 * i2c_new_ancillary_device reads a device-tree node only.
 */
static u16 pmd_bsp_address(struct device *dev, struct i2c_client *client, unsigned int id,
			   const char *name)
{
	u32 reg[PMD_I2C_CLIENT_COUNT];
	int count = device_property_count_u32(dev, "reg");
	int index = device_property_match_string(dev, "reg-names", name);

	// A missing property gives a negative count or index and falls through. The upper bound on
	// count keeps the read inside reg[]. With reg <0x50 0x61 0x62> and the usual three names,
	// "iram" has index 1 and gives 0x61; with no names, id 1 on a client at 0x50 gives 0x51.
	if (index >= 0 && count > index && count <= PMD_I2C_CLIENT_COUNT &&
	    device_property_read_u32_array(dev, "reg", reg, count) == 0)
		return (u16)reg[index];
	return (u16)(client->addr + id);
}

// Also undoes a probe that failed halfway, so it accepts empty slots and a missing reset line. The
// alarm line is detached before the lock is taken; no alarm line call here is made with the lock
// held.
static void pmd_bsp_unbind(void)
{
	unsigned int id;

	pmd_alarm_line_detach();
	down_write(&pmd_bsp_bound);
	// Starts after REG: that client belongs to the I2C core, and only the ancillary ones were
	// created by the probe.
	for (id = PMD_I2C_CLIENT_REG + 1; id < PMD_I2C_CLIENT_COUNT; id++) {
		if (pmd_bsp.clients[id])
			i2c_unregister_device(pmd_bsp.clients[id]);
	}
	if (pmd_bsp.reset)
		gpiod_put(pmd_bsp.reset);
	memset(pmd_bsp.clients, 0, sizeof(pmd_bsp.clients));
	// From here another probe may claim the record.
	pmd_bsp.claimed = NULL;
	pmd_bsp.reset = NULL;
	pmd_bsp.reset_output = false;
	pmd_bsp.irq = 0;
	up_write(&pmd_bsp_bound);
}

static int pmd_bsp_probe(struct i2c_client *client)
{
	static const char *const names[] = PMD_BINDING_REG_NAMES;
	struct device *dev = &client->dev;
	struct gpio_desc *reset;
	struct i2c_client *ancillary;
	unsigned int id;
	u32 optics = PMD_BINDING_OPTICS_TYPE_PMD;
	int rc;

	// names is indexed by client id, so it needs one entry for each.
	BUILD_BUG_ON(ARRAY_SIZE(names) != PMD_I2C_CLIENT_COUNT);
	if (!i2c_check_functionality(client->adapter, I2C_FUNC_I2C)) {
		dev_err(dev, "adapter %s cannot make plain I2C transfers, which the PMD's frames need\n",
			client->adapter->name);
		return -EOPNOTSUPP;
	}
	// An absent property keeps the default, while one that is present but malformed fails the
	// probe. Without the range check 0x10000 would be cut to 0 when stored in 16 bits.
	if (device_property_present(dev, PMD_BINDING_OPTICS_TYPE) &&
	    (device_property_read_u32(dev, PMD_BINDING_OPTICS_TYPE,
				      &optics) != 0 || optics > 0xFFFF)) {
		dev_err(dev, "%s: expected a number up to 0xFFFF\n", PMD_BINDING_OPTICS_TYPE);
		return -EINVAL;
	}
	if (client->irq > 0xFFFF) {
		dev_err(dev, "interrupt %d: the driver takes interrupt numbers up to 0xFFFF\n",
			client->irq);
		return -EINVAL;
	}
	/* Asserted from here, the PMD in reset until the driver releases it. */
	reset = gpiod_get_optional(dev, PMD_BINDING_RESET_GPIO, GPIOD_OUT_HIGH);
	// NULL is no error here: the node has no reset-gpios, and the reset calls will fail.
	// dev_err_probe passes a deferral on, so the probe is retried once the GPIO provider is there.
	if (IS_ERR(reset))
		return dev_err_probe(dev, PTR_ERR(reset),
				     "reset-gpios: cannot take the reset line\n");

	down_write(&pmd_bsp_bound);
	// Check and claim happen under one hold of the lock, so two probes cannot both succeed. The
	// loser gives back only its own reset line and leaves the record alone.
	if (pmd_bsp.claimed) {
		dev_err(dev, "the PMD at %s is served already: one PMD at a time, as the driver has one laser_dev\n",
			dev_name(&pmd_bsp.claimed->dev));
		up_write(&pmd_bsp_bound);
		if (reset)
			gpiod_put(reset);
		return -EBUSY;
	}
	pmd_bsp.claimed = client;
	pmd_bsp.reset = reset;
	pmd_bsp.optics_type = (u16)optics;
	pmd_bsp.irq = client->irq;
	up_write(&pmd_bsp_bound);

	for (id = PMD_I2C_CLIENT_REG + 1; id < PMD_I2C_CLIENT_COUNT; id++) {
		u16 addr = pmd_bsp_address(dev, client, id, names[id]);

		ancillary = i2c_new_ancillary_device(client, names[id], addr);
		if (IS_ERR(ancillary)) {
			rc = PTR_ERR(ancillary);
			dev_err(dev, "reg %s (%#x): cannot take the address: %d\n", names[id], addr,
				rc);
			// Releases the ancillary clients made so far, the reset line and the claim.
			pmd_bsp_unbind();
			return rc;
		}
		// Locked for each store only, not while the I2C core creates the device.
		down_write(&pmd_bsp_bound);
		pmd_bsp.clients[id] = ancillary;
		up_write(&pmd_bsp_bound);
	}
	// Attached before the REG client is set, so the line is ready by the time
	// board_get_pmd_alarm_irq gives out its number.
	if (client->irq > 0)
		pmd_alarm_line_attach(client->irq, (u16)client->irq, 0, dev);
	/* Bound whole: the board calls answer from here. */
	down_write(&pmd_bsp_bound);
	pmd_bsp.clients[PMD_I2C_CLIENT_REG] = client;
	up_write(&pmd_bsp_bound);
	dev_info(dev, "PMD at %#x, %#x, %#x; alarm %s; reset %s\n", client->addr,
		 pmd_bsp.clients[PMD_I2C_CLIENT_IRAM]->addr,
		 pmd_bsp.clients[PMD_I2C_CLIENT_DRAM]->addr,
		 client->irq > 0 ? "on its interrupt" : "none (the node gives no interrupt)",
		 reset ? "on reset-gpios" : "none (the node gives no reset-gpios)");
	if (pmd_bsp_load_driver)
		schedule_work(&pmd_bsp.load);
	return 0;
}

static void pmd_bsp_remove(struct i2c_client *client)
{
	bool ours;

	down_read(&pmd_bsp_bound);
	// Only the client that holds the claim may tear the record down.
	ours = pmd_bsp.claimed == client;
	up_read(&pmd_bsp_bound);
	if (!ours)
		return;
	/* A load under way finishes first: the driver's init makes board calls, which wait for an
	 * unbind that held the lock.
	 */
	cancel_work_sync(&pmd_bsp.load);
	pmd_bsp_unbind();
}

static const struct i2c_device_id pmd_bsp_ids[] = {
	{ PMD_BINDING_I2C_NAME, 0 },
	{}
};
MODULE_DEVICE_TABLE(i2c, pmd_bsp_ids);

/* ACPI matches this table too, through PRP0001 and the node's compatible property. */
static const struct of_device_id pmd_bsp_of_ids[] = {
	{ .compatible = PMD_BINDING_COMPATIBLE },
	{}
};
MODULE_DEVICE_TABLE(of, pmd_bsp_of_ids);

static struct i2c_driver pmd_bsp_driver = {
	.driver = {
		.name = "pmd_bsp",
		.of_match_table = pmd_bsp_of_ids,
	},
	PMD_COMPAT_I2C_PROBE(pmd_bsp_probe),
	.remove = pmd_bsp_remove,
	.id_table = pmd_bsp_ids,
};

static int __init pmd_bsp_init(void)
{
	int rc;

	// Comes before i2c_add_driver, which can probe a PMD already present and so queue this work
	// and attach the alarm line before it returns.
	INIT_WORK(&pmd_bsp.load, pmd_bsp_load);
	rc = pmd_alarm_line_init("pmd_bsp");
	if (rc != 0)
		return rc;
	rc = i2c_add_driver(&pmd_bsp_driver);
	if (rc != 0)
		pmd_alarm_line_exit();
	return rc;
}

static void __exit pmd_bsp_exit(void)
{
	// Removes a bound PMD first, and that removal still uses the alarm line, so the line's own
	// exit comes after.
	i2c_del_driver(&pmd_bsp_driver);
	pmd_alarm_line_exit();
}

module_init(pmd_bsp_init);
module_exit(pmd_bsp_exit);

MODULE_DESCRIPTION("Board support for the PMD driver on the Linux device model: the PMD bound from its firmware node");
MODULE_LICENSE("GPL");
MODULE_VERSION(PMD_MODULE_VERSION);
