// SPDX-License-Identifier: GPL-2.0-only
// The PMD's firmware node where the board has no device tree: a software node with the
// properties a device-tree node would have (reg, reg-names, reset-gpios), and the client made on
// the adapter with it and with the alarm's interrupt, as the I2C core makes one from a device-tree
// node. Kernels before 6.2 resolve no GPIO through a software node: there a GPIO lookup table
// names the reset line for the client instead.
#include <linux/gpio/machine.h>
#include <linux/i2c.h>
#include <linux/irq.h>
#include <linux/kernel.h>
#include <linux/property.h>
#include <linux/version.h>

#include "kernel/linux/virtual_board/pmd_board_hw/board_hw.h"
#include "kernel/linux/pmd_bsp/pmd_binding.h"

#define PMD_NODE_SWNODE_GPIOS (LINUX_VERSION_CODE >= KERNEL_VERSION(6, 2, 0))

/* The controller's software node, named as its label: gpiolib finds the controller a software
 * node's GPIO refers to by that name.
 */
static const struct software_node pmd_node_gpio = {
	.name = PMD_BOARD_GPIO_LABEL,
};

static const u32 pmd_node_reg[PMD_BOARD_I2C_CLIENTS] = {
	PMD_BOARD_I2C_ADDR, PMD_BOARD_I2C_ADDR + 1, PMD_BOARD_I2C_ADDR + 2,
};

static const char *const pmd_node_reg_names[] = PMD_BINDING_REG_NAMES;

static const struct property_entry pmd_node_properties[] = {
	PROPERTY_ENTRY_STRING("compatible", PMD_BINDING_COMPATIBLE),
	PROPERTY_ENTRY_U32_ARRAY("reg", pmd_node_reg),
	PROPERTY_ENTRY_STRING_ARRAY("reg-names", pmd_node_reg_names),
#if PMD_NODE_SWNODE_GPIOS
	PROPERTY_ENTRY_REF(PMD_BINDING_RESET_GPIO "-gpios", &pmd_node_gpio, PMD_BOARD_LINE_RSTN,
			   GPIO_ACTIVE_LOW),
#endif
	{}
};

static const struct software_node pmd_node_pmd = {
	.name = "pmd",
	.properties = pmd_node_properties,
};

static struct i2c_client *pmd_node_client;

#if !PMD_NODE_SWNODE_GPIOS
/* The client's device name, "BUS-ADDR", is known once the adapter has its number. */
static char pmd_node_dev_id[16];
static struct gpiod_lookup_table pmd_node_gpios = {
	.dev_id = pmd_node_dev_id,
	.table = {
		GPIO_LOOKUP(PMD_BOARD_GPIO_LABEL, PMD_BOARD_LINE_RSTN, PMD_BINDING_RESET_GPIO,
			    GPIO_ACTIVE_LOW),
		{},
	},
};
#endif

int pmd_board_node_gpio_init(struct platform_device *gpio)
{
	(void)gpio;
	return PMD_NODE_SWNODE_GPIOS ? software_node_register(&pmd_node_gpio) : 0;
}

void pmd_board_node_gpio_exit(void)
{
	if (PMD_NODE_SWNODE_GPIOS)
		software_node_unregister(&pmd_node_gpio);
}

const struct software_node *pmd_board_node_gpio_swnode(void)
{
	return PMD_NODE_SWNODE_GPIOS ? &pmd_node_gpio : NULL;
}

int pmd_board_node_add(struct i2c_adapter *adapter)
{
	struct i2c_board_info info = {
		.addr = PMD_BOARD_I2C_ADDR,
		.swnode = &pmd_node_pmd,
	};
	struct i2c_client *client;

	strscpy(info.type, PMD_BINDING_I2C_NAME, sizeof(info.type));
	/* The alarm, as a device-tree node's interrupts-extended gives it: mapped, level-high. */
	info.irq = pmd_board_gpio_irq(PMD_BOARD_LINE_ALARM);
	if (info.irq == 0) {
		dev_err(&adapter->dev, "no interrupt for the PMD's alarm: the GPIO controller is not there\n");
		return -ENODEV;
	}
#if !PMD_NODE_SWNODE_GPIOS
	snprintf(pmd_node_dev_id, sizeof(pmd_node_dev_id), "%d-%04x", i2c_adapter_id(adapter),
		 info.addr);
	gpiod_add_lookup_table(&pmd_node_gpios);
#endif
	client = i2c_new_client_device(adapter, &info);
	if (IS_ERR(client)) {
#if !PMD_NODE_SWNODE_GPIOS
		gpiod_remove_lookup_table(&pmd_node_gpios);
#endif
		dev_err(&adapter->dev, "cannot make the PMD's client: %ld\n", PTR_ERR(client));
		return PTR_ERR(client);
	}
	pmd_node_client = client;
	return 0;
}

/* After the adapter is gone, and its clients with it. */
void pmd_board_node_remove(void)
{
	if (!pmd_node_client)
		return;
	pmd_node_client = NULL;
#if !PMD_NODE_SWNODE_GPIOS
	gpiod_remove_lookup_table(&pmd_node_gpios);
#endif
}
