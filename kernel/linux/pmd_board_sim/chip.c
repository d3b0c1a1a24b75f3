// The PMD chip model on this board: one chip, its calls serialised by a mutex (every caller is in
// process context), its alarm pin wired to the board's alarm interrupt line.
#include <linux/mutex.h>
#include <linux/printk.h>
#include <linux/string.h>
#include <linux/vmalloc.h>

#include "kernel/linux/pmd_board_sim/board_sim.h"
#include "driver/pmd_access/pmd_wire.h"
#include "model/pmd_chip.h"

static DEFINE_MUTEX(pmd_chip_lock);
static struct pmd_chip *pmd_chip;

static void pmd_board_alarm_pin(void *ctx, int asserted)
{
	(void)ctx;
	if (pmd_board.alarm_irq >= 0)
		pmd_board_irq_set_level(pmd_board.alarm_irq, asserted != 0);
}

/* "CODE@WORD" into the chip's settings; anything else is refused. */
static int pmd_board_mailbox_error(struct pmd_chip_settings *settings)
{
	unsigned int code, word;
	char end;

	if (pmd_board.mailbox_error == NULL || strcmp(pmd_board.mailbox_error, "off") == 0)
		return 0;
	if (sscanf(pmd_board.mailbox_error, "%i@%i%c", &code, &word, &end) != 2 || code > 0xFFFF ||
	    word > PMD_MAILBOX_SEQ_MASK) {
		pr_err("pmd_board_sim: mailbox_error=%s: expected CODE@WORD (a code up to 0xFFFF, a data word up to 63), or off\n",
		       pmd_board.mailbox_error);
		return -EINVAL;
	}
	settings->mailbox_error_on = 1;
	settings->mailbox_error_code = (u16)code;
	settings->mailbox_error_word = (u8)word;
	return 0;
}

int pmd_board_chip_init(void)
{
	struct pmd_chip_settings mailbox_error = {0};

	if (pmd_board_mailbox_error(&mailbox_error) != 0)
		return -EINVAL;
	pmd_chip = vzalloc(sizeof *pmd_chip);
	if (pmd_chip == NULL)
		return -ENOMEM;
	pmd_chip->alarm_changed = pmd_board_alarm_pin;
	/* The chip keeps its settings through power-on, so they go in first. */
	pmd_chip->settings.refclk_result = pmd_board.refclk_result;
	pmd_chip->settings.pll_lock_after = pmd_board.pll_lock_after;
	pmd_chip->settings.corrupt_readback = pmd_board.corrupt_readback;
	pmd_chip->settings.mailbox_stale = pmd_board.mailbox_stale;
	pmd_chip->settings.mailbox_seq_lag = pmd_board.mailbox_seq_lag;
	pmd_chip->settings.mailbox_error_on = mailbox_error.mailbox_error_on;
	pmd_chip->settings.mailbox_error_code = mailbox_error.mailbox_error_code;
	pmd_chip->settings.mailbox_error_word = mailbox_error.mailbox_error_word;
	pmd_chip->settings.mailbox_silent = pmd_board.mailbox_silent;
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
