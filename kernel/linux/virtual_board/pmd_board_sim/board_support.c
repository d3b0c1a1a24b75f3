// SPDX-License-Identifier: GPL-2.0-only
// The board-support exports of the virtual board: board parameters from the profile, the PMD's
// reset on the board's RSTN line, its alarm on the board's alarm line, its frames through three
// clients of the board's adapter. A line the profile defines is the one the driver knows by the
// profile's number; GPIOs and interrupts of other numbers lead nowhere on this board.
#include <linux/device.h>
#include <linux/export.h>
#include <linux/gpio/consumer.h>
#include <linux/gpio/machine.h>
#include <linux/i2c.h>
#include <linux/interrupt.h>
#include <linux/module.h>
#include <linux/mutex.h>

#define PMD_PROFILE_DEFINE
#include "kernel/linux/virtual_board/pmd_board_sim/board_sim.h"
#include "driver/platform/board_support.h"
#include "driver/platform/gpon_phy_i2c.h"
#include "kernel/linux/bsp_common/alarm_line.h"
#include "kernel/linux/bsp_common/pmd_frames.h"
#include "kernel/linux/virtual_board/pmd_board_hw/board_wiring.h"

#define PMD_SIM "pmd_board_sim"
#define PMD_SIM_GPIOS 256

/* The board's lines, by the names this module asks gpiolib for. */
static struct gpiod_lookup_table pmd_sim_lines = {
	.table = {
		GPIO_LOOKUP(PMD_BOARD_GPIO_LABEL, PMD_BOARD_LINE_RSTN, "pmd-reset",
			    GPIO_ACTIVE_LOW),
		GPIO_LOOKUP(PMD_BOARD_GPIO_LABEL, PMD_BOARD_LINE_ALARM, "pmd-alarm",
			    GPIO_ACTIVE_HIGH),
		{},
	},
};

static struct i2c_adapter *pmd_sim_adapter;
static struct i2c_client *pmd_sim_clients[PMD_BOARD_I2C_CLIENTS];
static struct gpio_desc *pmd_sim_reset;
static struct gpio_desc *pmd_sim_alarm;
static DEFINE_MUTEX(pmd_sim_gpio_lock);
static u8 pmd_sim_gpio_dir[PMD_SIM_GPIOS];

int board_get_gpon_optics_type(uint16_t *type)
{
	if (pmd_board.optics_query_fails)
		return -1;
	*type = (uint16_t)pmd_board.optics_type;
	return 0;
}
EXPORT_SYMBOL(board_get_gpon_optics_type);

int board_get_pmd_alarm_irq(uint16_t *irq)
{
	if (pmd_board.alarm_irq < 0)
		return -1;
	*irq = (uint16_t)pmd_board.alarm_irq;
	return 0;
}
EXPORT_SYMBOL(board_get_pmd_alarm_irq);

int board_get_pmd_reset_gpio(uint16_t *gpio)
{
	if (pmd_board.reset_gpio < 0)
		return -1;
	*gpio = (uint16_t)pmd_board.reset_gpio;
	return 0;
}
EXPORT_SYMBOL(board_get_pmd_reset_gpio);

int gpio_set_dir(u8 gpio, int dir)
{
	mutex_lock(&pmd_sim_gpio_lock);
	pmd_sim_gpio_dir[gpio] = (u8)dir;
	mutex_unlock(&pmd_sim_gpio_lock);
	return 0;
}
EXPORT_SYMBOL(gpio_set_dir);

/* state is logical, 1 active (the PMD in reset); the value's upper bits only say how that meets
 * the pin, which the board's wiring of RSTN (active low) already says to gpiolib.
 */
int board_set_gpio_state(u16 gpio, int state)
{
	const unsigned int number = gpio & 0xFFu;

	mutex_lock(&pmd_sim_gpio_lock);
	if (pmd_sim_gpio_dir[number] == GPIO_DIR_OUTPUT && pmd_board.reset_gpio >= 0 &&
	    (pmd_board.reset_gpio & 0xFF) == number)
		gpiod_set_value_cansleep(pmd_sim_reset, state != 0);
	mutex_unlock(&pmd_sim_gpio_lock);
	return 0;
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

static struct i2c_client *pmd_sim_client(uint8_t client)
{
	return client < PMD_BOARD_I2C_CLIENTS ? pmd_sim_clients[client] : NULL;
}

int gponPhy_write(u8 client, u8 *buf, u16 len)
{
	struct i2c_client *device = pmd_sim_client(client);

	return device ? pmd_frames_write(device, buf, len) : -1;
}
EXPORT_SYMBOL(gponPhy_write);

int gponPhy_read(u8 client, u8 *buf, u16 len)
{
	struct i2c_client *device = pmd_sim_client(client);

	return device ? pmd_frames_read(device, buf, len) : -1;
}
EXPORT_SYMBOL(gponPhy_read);

static int pmd_sim_is_board_adapter(struct device *dev, void *data)
{
	struct i2c_adapter *adapter = i2c_verify_adapter(dev);

	if (!adapter || strcmp(adapter->name, PMD_BOARD_I2C_NAME) != 0)
		return 0;
	*(int *)data = i2c_adapter_id(adapter);
	return 1;
}

static void pmd_sim_release(void)
{
	int i;

	pmd_alarm_line_detach();
	for (i = 0; i < PMD_BOARD_I2C_CLIENTS; i++) {
		i2c_unregister_device(pmd_sim_clients[i]);
		pmd_sim_clients[i] = NULL;
	}
	if (pmd_sim_adapter)
		i2c_put_adapter(pmd_sim_adapter);
	pmd_sim_adapter = NULL;
	if (!IS_ERR_OR_NULL(pmd_sim_alarm))
		gpiod_put(pmd_sim_alarm);
	if (!IS_ERR_OR_NULL(pmd_sim_reset))
		gpiod_put(pmd_sim_reset);
	pmd_sim_alarm = NULL;
	pmd_sim_reset = NULL;
	gpiod_remove_lookup_table(&pmd_sim_lines);
}

/* A board with a reset line holds the PMD in reset until the driver drives the line inactive; one
 * without wires RSTN inactive.
 */
static int pmd_sim_take_lines(void)
{
	enum gpiod_flags reset = pmd_board.reset_gpio >= 0 ? GPIOD_OUT_HIGH : GPIOD_OUT_LOW;
	int irq;

	gpiod_add_lookup_table(&pmd_sim_lines);
	pmd_sim_reset = gpiod_get(NULL, "pmd-reset", reset);
	if (IS_ERR(pmd_sim_reset)) {
		pr_err(PMD_SIM ": cannot take the board's reset line (%s line %d): %ld; is pmd_board_hw loaded?\n",
		       PMD_BOARD_GPIO_LABEL, PMD_BOARD_LINE_RSTN, PTR_ERR(pmd_sim_reset));
		return PTR_ERR(pmd_sim_reset);
	}
	pmd_sim_alarm = gpiod_get(NULL, "pmd-alarm", GPIOD_IN);
	if (IS_ERR(pmd_sim_alarm)) {
		pr_err(PMD_SIM ": cannot take the board's alarm line (%s line %d): %ld\n",
		       PMD_BOARD_GPIO_LABEL, PMD_BOARD_LINE_ALARM, PTR_ERR(pmd_sim_alarm));
		return PTR_ERR(pmd_sim_alarm);
	}
	irq = gpiod_to_irq(pmd_sim_alarm);
	if (irq <= 0) {
		pr_err(PMD_SIM ": the board's alarm line has no interrupt: %d\n", irq);
		return irq < 0 ? irq : -ENXIO;
	}
	if (pmd_board.alarm_irq >= 0)
		pmd_alarm_line_attach(irq, (u16)pmd_board.alarm_irq, IRQF_TRIGGER_HIGH, NULL);
	return 0;
}

static int pmd_sim_take_bus(void)
{
	int nr = -1;
	int i;

	if (i2c_for_each_dev(&nr, pmd_sim_is_board_adapter) != 0)
		pmd_sim_adapter = i2c_get_adapter(nr);
	if (!pmd_sim_adapter) {
		pr_err(PMD_SIM ": no I2C adapter %s; is pmd_board_hw loaded?\n",
		       PMD_BOARD_I2C_NAME);
		return -ENODEV;
	}
	for (i = 0; i < PMD_BOARD_I2C_CLIENTS; i++) {
		pmd_sim_clients[i] = i2c_new_dummy_device(pmd_sim_adapter, PMD_BOARD_I2C_ADDR + i);
		if (IS_ERR(pmd_sim_clients[i])) {
			int rc = PTR_ERR(pmd_sim_clients[i]);

			pmd_sim_clients[i] = NULL;
			pr_err(PMD_SIM ": cannot take address %#x of %s: %d (pmd_board_hw loaded with pmd_node=1?)\n",
			       PMD_BOARD_I2C_ADDR + i, PMD_BOARD_I2C_NAME, rc);
			return rc;
		}
	}
	return 0;
}

static int __init pmd_sim_init(void)
{
	int rc;

	rc = pmd_profile_check(PMD_SIM);
	if (rc != 0)
		return rc;
	rc = pmd_alarm_line_init(PMD_SIM);
	if (rc != 0)
		return rc;
	rc = pmd_sim_take_bus();
	if (rc == 0)
		rc = pmd_sim_take_lines();
	if (rc != 0) {
		pmd_sim_release();
		pmd_alarm_line_exit();
		return rc;
	}
	pr_info(PMD_SIM ": optics type %u, alarm interrupt %d, reset GPIO %#x\n",
		pmd_board.optics_type, pmd_board.alarm_irq, pmd_board.reset_gpio);
	return 0;
}

static void __exit pmd_sim_exit(void)
{
	pmd_sim_release();
	pmd_alarm_line_exit();
}

module_init(pmd_sim_init);
module_exit(pmd_sim_exit);

MODULE_DESCRIPTION("Virtual ONT board for the PMD driver: the board-support package's exports, from its profile");
MODULE_LICENSE("GPL");
MODULE_VERSION(PMD_MODULE_VERSION);
MODULE_SOFTDEP("pre: pmd_board_hw");
