// SPDX-License-Identifier: GPL-2.0-only
// Board parameters and GPIO, answered from the profile. The PMD's reset input follows the reset
// GPIO while that line is an output.
#include <linux/export.h>
#include <linux/spinlock.h>

#include "kernel/linux/pmd_board_sim/board_sim.h"

#define PMD_BOARD_GPIOS 256

static DEFINE_SPINLOCK(pmd_gpio_lock);
static u8 pmd_gpio_dir[PMD_BOARD_GPIOS];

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
	unsigned long flags;

	spin_lock_irqsave(&pmd_gpio_lock, flags);
	pmd_gpio_dir[gpio] = (u8)dir;
	spin_unlock_irqrestore(&pmd_gpio_lock, flags);
	return 0;
}
EXPORT_SYMBOL(gpio_set_dir);

/* state is logical, 1 active; the value's upper bits only say how that meets the pin. */
int board_set_gpio_state(u16 gpio, int state)
{
	const unsigned int number = gpio & 0xFFu;
	unsigned long flags;
	bool output;

	spin_lock_irqsave(&pmd_gpio_lock, flags);
	output = pmd_gpio_dir[number] == GPIO_DIR_OUTPUT;
	spin_unlock_irqrestore(&pmd_gpio_lock, flags);
	if (output && pmd_board.reset_gpio >= 0 && (pmd_board.reset_gpio & 0xFF) == number)
		pmd_board_chip_reset_line(state != 0);
	return 0;
}
EXPORT_SYMBOL(board_set_gpio_state);
