// The PMD chip model on this board: one chip, its calls serialised by a mutex (every caller is in
// process context), its alarm pin wired to the board's alarm interrupt line.
#include <linux/mutex.h>
#include <linux/printk.h>
#include <linux/vmalloc.h>

#include "kernel/linux/pmd_board_sim/board_sim.h"
#include "model/pmd_chip.h"

static DEFINE_MUTEX(pmd_chip_lock);
static struct pmd_chip *pmd_chip;

static void pmd_board_alarm_pin(void *ctx, int asserted)
{
	(void)ctx;
	if (pmd_board.alarm_irq >= 0)
		pmd_board_irq_set_level(pmd_board.alarm_irq, asserted != 0);
}

int pmd_board_chip_init(void)
{
	if (pmd_board.refclk_result > PMD_CHIP_REFCLK_RESULT_MAX) {
		pr_err("pmd_board_sim: refclk_result=%u: expected a number up to %u\n",
		       pmd_board.refclk_result, PMD_CHIP_REFCLK_RESULT_MAX);
		return -EINVAL;
	}
	pmd_chip = vzalloc(sizeof *pmd_chip);
	if (pmd_chip == NULL)
		return -ENOMEM;
	pmd_chip->alarm_changed = pmd_board_alarm_pin;
	/* The chip keeps its settings through power-on, so they go in first. */
	pmd_chip->settings.refclk_result = pmd_board.refclk_result;
	pmd_chip->settings.pll_lock_after = pmd_board.pll_lock_after;
	pmd_chip->settings.corrupt_readback = pmd_board.corrupt_readback;
	mutex_lock(&pmd_chip_lock);
	pmd_chip_power_on(pmd_chip);
	/* A board with a reset line holds the PMD in reset until the line is driven inactive. */
	if (pmd_board.reset_gpio >= 0)
		pmd_chip_set_in_reset(pmd_chip, 1);
	mutex_unlock(&pmd_chip_lock);
	return 0;
}

void pmd_board_chip_exit(void)
{
	vfree(pmd_chip);
	pmd_chip = NULL;
}

int pmd_board_chip_write(u8 client, const u8 *frame, size_t len)
{
	int rc;

	mutex_lock(&pmd_chip_lock);
	rc = pmd_chip_bus_write(pmd_chip, client, frame, len);
	mutex_unlock(&pmd_chip_lock);
	return rc;
}

int pmd_board_chip_read(u8 client, const u8 *header, u8 *answer, size_t len)
{
	int rc;

	mutex_lock(&pmd_chip_lock);
	rc = pmd_chip_bus_read(pmd_chip, client, header, answer, len);
	mutex_unlock(&pmd_chip_lock);
	return rc;
}

void pmd_board_chip_reset_line(int in_reset)
{
	mutex_lock(&pmd_chip_lock);
	pmd_chip_set_in_reset(pmd_chip, in_reset);
	mutex_unlock(&pmd_chip_lock);
}

void pmd_board_chip_raise_alarm(void)
{
	mutex_lock(&pmd_chip_lock);
	pmd_chip_raise_alarm(pmd_chip);
	mutex_unlock(&pmd_chip_lock);
}

int pmd_board_chip_alarm(void)
{
	int level;

	mutex_lock(&pmd_chip_lock);
	level = pmd_chip_alarm(pmd_chip);
	mutex_unlock(&pmd_chip_lock);
	return level;
}

int pmd_board_chip_cpu_running(void)
{
	int running;

	mutex_lock(&pmd_chip_lock);
	running = pmd_chip_cpu_running(pmd_chip);
	mutex_unlock(&pmd_chip_lock);
	return running;
}

int pmd_board_chip_firmware_running(void)
{
	int running;

	mutex_lock(&pmd_chip_lock);
	running = pmd_chip_firmware_running(pmd_chip);
	mutex_unlock(&pmd_chip_lock);
	return running;
}
