// The board module: its profile as parameters, its controls in debugfs, and the withdrawal of
// whatever a driver handed the board once that driver's module is going.
#include <linux/debugfs.h>
#include <linux/fs.h>
#include <linux/kernel.h>
#include <linux/module.h>
#include <linux/moduleparam.h>
#include <linux/notifier.h>

#include "driver/core/pmd_module.h"
#include "kernel/linux/pmd_board_sim/board_sim.h"
#include "model/pmd_chip.h"

struct pmd_board_profile pmd_board = {
	.optics_type = 2,
	.gpon_board_type = 1,
	.alarm_irq = 21,
	.reset_gpio = 0x8017, /* GPIO 23, flag 0x8000: active low */
	.refclk_result = PMD_CHIP_DEFAULT_REFCLK_RESULT,
	.pll_lock_after = PMD_CHIP_DEFAULT_PLL_LOCK_AFTER,
};
module_param_named(optics_type, pmd_board.optics_type, int, 0444);
MODULE_PARM_DESC(optics_type, "optics type the board reports, -1: the query fails [2]");
module_param_named(gpon_board_type, pmd_board.gpon_board_type, uint, 0444);
MODULE_PARM_DESC(gpon_board_type, "word 0 of the data path's system attribute 0 [1]");
module_param_named(alarm_irq, pmd_board.alarm_irq, int, 0444);
MODULE_PARM_DESC(alarm_irq, "the PMD alarm's external interrupt, -1: none [21]");
module_param_named(reset_gpio, pmd_board.reset_gpio, int, 0444);
MODULE_PARM_DESC(reset_gpio, "the PMD reset line's 16-bit GPIO value, -1: none [0x8017]");
module_param_named(refclk_result, pmd_board.refclk_result, uint, 0444);
MODULE_PARM_DESC(refclk_result, "the PMD's reference-clock monitor result, 0 to 127 [64]");
module_param_named(pll_lock_after, pmd_board.pll_lock_after, uint, 0444);
MODULE_PARM_DESC(pll_lock_after, "the PLL status poll that first reads locked, 0: never [1]");
module_param_named(corrupt_readback, pmd_board.corrupt_readback, uint, 0444);
MODULE_PARM_DESC(corrupt_readback, "the IRAM read K that comes back with a bit flipped, 0: off [0]");
module_param_named(mailbox_stale, pmd_board.mailbox_stale, uint, 0444);
MODULE_PARM_DESC(mailbox_stale, "egress mailbox reads that still find the word before each answer [0]");
module_param_named(mailbox_seq_lag, pmd_board.mailbox_seq_lag, uint, 0444);
MODULE_PARM_DESC(mailbox_seq_lag, "firmware answers that carry the seq before their own [0]");
module_param_named(mailbox_error, pmd_board.mailbox_error, charp, 0444);
MODULE_PARM_DESC(mailbox_error, "CODE@WORD: the answer to that data word has status 1 and that code [off]");
module_param_named(mailbox_silent, pmd_board.mailbox_silent, bool, 0444);
MODULE_PARM_DESC(mailbox_silent, "the firmware never answers the mailbox [0]");

static struct dentry *pmd_board_debugfs;

/* Writing 1 raises the PMD's alarm; reading gives the pin's level. */
static int pmd_alarm_get(void *data, u64 *val)
{
	*val = pmd_board_chip_alarm();
	return 0;
}

static int pmd_alarm_set(void *data, u64 val)
{
	if (val != 1)
		return -EINVAL;
	pmd_board_chip_raise_alarm();
	return 0;
}
DEFINE_DEBUGFS_ATTRIBUTE(pmd_alarm_fops, pmd_alarm_get, pmd_alarm_set, "%llu\n");

static int pmd_log_get(void *data, u64 *val)
{
	*val = (u64)(s64)pmd_board_log_level(PMD_LOG_ID);
	return 0;
}

static int pmd_log_set(void *data, u64 val)
{
	s64 level = (s64)val;

	if (level < -1 || level > 7)
		return -EINVAL;
	pmd_board_log_set_level(PMD_LOG_ID, (int)level);
	return 0;
}
DEFINE_DEBUGFS_ATTRIBUTE(pmd_log_fops, pmd_log_get, pmd_log_set, "%lld\n");

static int pmd_deliveries_get(void *data, u64 *val)
{
	*val = pmd_board.alarm_irq >= 0 ? pmd_board_irq_deliveries(pmd_board.alarm_irq) : 0;
	return 0;
}
DEFINE_DEBUGFS_ATTRIBUTE(pmd_deliveries_fops, pmd_deliveries_get, NULL, "%llu\n");

static int pmd_callback_runs_get(void *data, u64 *val)
{
	*val = pmd_board_gpon_callback_runs();
	return 0;
}
DEFINE_DEBUGFS_ATTRIBUTE(pmd_callback_runs_fops, pmd_callback_runs_get, NULL, "%llu\n");

static int pmd_transfers_get(void *data, u64 *val)
{
	*val = pmd_board_transfers();
	return 0;
}
DEFINE_DEBUGFS_ATTRIBUTE(pmd_transfers_fops, pmd_transfers_get, NULL, "%llu\n");

static int pmd_cpu_running_get(void *data, u64 *val)
{
	*val = pmd_board_chip_cpu_running();
	return 0;
}
DEFINE_DEBUGFS_ATTRIBUTE(pmd_cpu_running_fops, pmd_cpu_running_get, NULL, "%llu\n");

static int pmd_firmware_running_get(void *data, u64 *val)
{
	*val = pmd_board_chip_firmware_running();
	return 0;
}
DEFINE_DEBUGFS_ATTRIBUTE(pmd_firmware_running_fops, pmd_firmware_running_get, NULL, "%llu\n");

static int pmd_frames_get(void *data, u64 *val)
{
	u64 digest;

	pmd_board_chip_frames(val, &digest);
	return 0;
}
DEFINE_DEBUGFS_ATTRIBUTE(pmd_frames_fops, pmd_frames_get, NULL, "%llu\n");

static int pmd_frames_digest_get(void *data, u64 *val)
{
	u64 seen;

	pmd_board_chip_frames(&seen, val);
	return 0;
}
DEFINE_DEBUGFS_ATTRIBUTE(pmd_frames_digest_fops, pmd_frames_digest_get, NULL, "%016llx\n");

/* A driver's module is going: its exit has run, its code is still there. Nothing it handed the
 * board may be entered from here on. */
static int pmd_board_module_event(struct notifier_block *nb, unsigned long state, void *data)
{
	struct module *mod = data;

	if (state == MODULE_STATE_GOING) {
		pmd_board_irq_withdraw(mod);
		pmd_board_gpon_withdraw(mod);
	}
	return NOTIFY_OK;
}

static struct notifier_block pmd_board_module_nb = {
	.notifier_call = pmd_board_module_event,
};

static int __init pmd_board_init(void)
{
	int rc;

	pmd_board_log_init();
	rc = pmd_board_chip_init();
	if (rc != 0)
		return rc;
	rc = pmd_board_i2c_init();
	if (rc != 0) {
		pmd_board_chip_exit();
		return rc;
	}
	rc = register_module_notifier(&pmd_board_module_nb);
	if (rc != 0) {
		pmd_board_i2c_exit();
		pmd_board_chip_exit();
		return rc;
	}
	pmd_board_debugfs = debugfs_create_dir("pmd_board", NULL);
	debugfs_create_file_unsafe("alarm", 0600, pmd_board_debugfs, NULL, &pmd_alarm_fops);
	debugfs_create_file_unsafe("log_level", 0600, pmd_board_debugfs, NULL, &pmd_log_fops);
	debugfs_create_file_unsafe("alarm_deliveries", 0400, pmd_board_debugfs, NULL, &pmd_deliveries_fops);
	debugfs_create_file_unsafe("gpon_callback_runs", 0400, pmd_board_debugfs, NULL, &pmd_callback_runs_fops);
	debugfs_create_file_unsafe("transfers", 0400, pmd_board_debugfs, NULL, &pmd_transfers_fops);
	debugfs_create_file_unsafe("cpu_running", 0400, pmd_board_debugfs, NULL, &pmd_cpu_running_fops);
	debugfs_create_file_unsafe("firmware_running", 0400, pmd_board_debugfs, NULL,
				   &pmd_firmware_running_fops);
	debugfs_create_file_unsafe("frames", 0400, pmd_board_debugfs, NULL, &pmd_frames_fops);
	debugfs_create_file_unsafe("frames_digest", 0400, pmd_board_debugfs, NULL, &pmd_frames_digest_fops);
	pr_info("pmd_board_sim: PMD on I2C addresses %#x-%#x, alarm interrupt %d, reset GPIO %#x\n",
		PMD_BOARD_I2C_ADDR, PMD_BOARD_I2C_ADDR + PMD_BOARD_I2C_CLIENTS - 1, pmd_board.alarm_irq,
		pmd_board.reset_gpio);
	return 0;
}

static void __exit pmd_board_exit(void)
{
	debugfs_remove_recursive(pmd_board_debugfs);
	unregister_module_notifier(&pmd_board_module_nb);
	pmd_board_gpon_exit();
	pmd_board_i2c_exit();
	pmd_board_chip_exit();
}

module_init(pmd_board_init);
module_exit(pmd_board_exit);

MODULE_DESCRIPTION("Virtual ONT board for the PMD driver: board support, GPON stack, data path, PMD on I2C");
MODULE_LICENSE("GPL");
