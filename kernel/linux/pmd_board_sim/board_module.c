// SPDX-License-Identifier: GPL-2.0-only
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

/* Each key of the profile's table that the kernel board takes: its default, its parameter and
 * its description, and the check of its range at load.
 */
#define BOARD_SIM_STRING(x) #x
// The where column of the table picks one of these two by token pasting: a host key's text
// vanishes, a host_kernel key's text is kept. Initialisers, parameters and range checks all pass
// through here, so they have to select the same keys as the members of struct pmd_board_profile.
#define BOARD_SIM_ONLY_host(...)
#define BOARD_SIM_ONLY_host_kernel(...) __VA_ARGS__

#define BOARD_SIM_DEFAULT_flag(name, deflt) .name = deflt,
#define BOARD_SIM_DEFAULT_number(name, deflt) .name = deflt,
#define BOARD_SIM_DEFAULT_number_or_none(name, deflt) .name = deflt,
// Keys of these two kinds get no initialiser and start as 0 and NULL by static storage: a count of
// 0 is off, and the chip's setup takes a NULL mailbox_error as no error.
#define BOARD_SIM_DEFAULT_count_or_off(name, deflt)
#define BOARD_SIM_DEFAULT_code_at_word(name, deflt)
struct pmd_board_profile pmd_board = {
#define BOARD_PROFILE_KEY(name, kind, ctype, min, max, deflt, sets, where, expected, help) \
	BOARD_SIM_ONLY_##where(BOARD_SIM_DEFAULT_##kind(name, deflt))
#include "host/include/host/board_profile.def"
#undef BOARD_PROFILE_KEY
};

// Each type has to match the member's C type in struct pmd_board_profile, since module_param_named
// checks the variable's type at compile time.
#define BOARD_SIM_PARAM_flag bool
#define BOARD_SIM_PARAM_number uint
#define BOARD_SIM_PARAM_number_or_none int
#define BOARD_SIM_PARAM_count_or_off uint
#define BOARD_SIM_PARAM_code_at_word charp
#define BOARD_SIM_FORM_flag ""
#define BOARD_SIM_FORM_number ""
#define BOARD_SIM_FORM_number_or_none " (-1: none)"
#define BOARD_SIM_FORM_count_or_off " (0: off)"
#define BOARD_SIM_FORM_code_at_word ""
/* module_param_named pastes its type, so the type is expanded one macro before it. */
#define BOARD_SIM_PARAM(name, type) module_param_named(name, pmd_board.name, type, 0444)
// The pieces are adjacent string literals that join into one: a number_or_none key with default -1
// ends in " (-1: none) [-1]".
#define BOARD_SIM_DESC(name, kind, deflt, help) \
	MODULE_PARM_DESC(name, help BOARD_SIM_FORM_##kind " [" BOARD_SIM_STRING(deflt) "]")
// The semicolons sit inside the selected text, so a skipped key leaves nothing behind at file
// scope.
#define BOARD_PROFILE_KEY(name, kind, ctype, min, max, deflt, sets, where, expected, help) \
	BOARD_SIM_ONLY_##where(BOARD_SIM_PARAM(name, BOARD_SIM_PARAM_##kind); \
			       BOARD_SIM_DESC(name, kind, deflt, help);)
#include "host/include/host/board_profile.def"
#undef BOARD_PROFILE_KEY

// Values are widened to long long so that signed and unsigned keys share one comparison: an
// unsigned 4294967295 stays large instead of turning into -1.
static int pmd_board_in_range(const char *name, long long value, long long min, long long max,
			      long long absent, const char *expected)
{
	if (value == absent || (value >= min && value <= max))
		return 1;
	pr_err("pmd_board_sim: %s=%lld: expected %s\n", name, value, expected);
	return 0;
}

/* A value outside its key's range fails the load; CODE@WORD is the chip's to read. */
#define BOARD_SIM_CHECK_flag(name, min, max, expected)
// A plain number has no absent value, so min is passed a second time and adds nothing. The &=
// carries on after a failure, so one load attempt reports each bad key.
#define BOARD_SIM_CHECK_number(name, min, max, expected) \
	ok &= pmd_board_in_range(#name, pmd_board.name, min, max, min, expected);
#define BOARD_SIM_CHECK_number_or_none(name, min, max, expected) \
	ok &= pmd_board_in_range(#name, pmd_board.name, min, max, -1, expected);
// 0 passes even where min is above it: with a range of 1 to 10, 0 and 5 pass and 11 is refused.
#define BOARD_SIM_CHECK_count_or_off(name, min, max, expected) \
	ok &= pmd_board_in_range(#name, pmd_board.name, min, max, 0, expected);
#define BOARD_SIM_CHECK_code_at_word(name, min, max, expected)
// The parameters are 0444, so sysfs cannot change them later and one check before any setup is
// enough.
static int pmd_board_profile_check(void)
{
	int ok = 1;

#define BOARD_PROFILE_KEY(name, kind, ctype, min, max, deflt, sets, where, expected, help) \
	BOARD_SIM_ONLY_##where(BOARD_SIM_CHECK_##kind(name, min, max, expected))
#include "host/include/host/board_profile.def"
#undef BOARD_PROFILE_KEY
	/* What the profile's range allows and this board has not: an alarm on a line it lacks,
	 * which the driver's load would find only as its interrupt's connection refused.
	 */
	if (pmd_board.alarm_irq >= PMD_BOARD_IRQS) {
		// With 64 lines, 63 passes and 64 ends here; -1, no alarm, is below the limit and passes
		// too.
		pr_err("pmd_board_sim: alarm_irq=%d: this board's interrupt lines are 0 to %d\n",
		       pmd_board.alarm_irq, PMD_BOARD_IRQS - 1);
		ok = 0;
	}
	return ok ? 0 : -EINVAL;
}

static struct dentry *pmd_board_debugfs;

/* Writing 1 raises the PMD's alarm; reading gives the pin's level. */
static int pmd_alarm_get(void *data, u64 *val)
{
	*val = pmd_board_chip_alarm();
	return 0;
}

static int pmd_alarm_set(void *data, u64 val)
{
	// The file can only raise the alarm: 0 is refused rather than taken as a request to clear it.
	if (val != 1)
		return -EINVAL;
	pmd_board_chip_raise_alarm();
	return 0;
}
DEFINE_DEBUGFS_ATTRIBUTE(pmd_alarm_fops, pmd_alarm_get, pmd_alarm_set, "%llu\n");

// A negative level is sign-extended to 64 bits, so the %lld format prints -1 as -1.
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

// Without an alarm line there is no table entry to ask, so the count reads 0.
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

	// The chip hands out both values in one call, and each of the two files drops one of them.
	// Reading both files takes two calls, so a frame arriving in between makes the pair disagree.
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
 * board may be entered from here on.
 */
static int pmd_board_module_event(struct notifier_block *nb, unsigned long state, void *data)
{
	struct module *mod = data;

	// A failed init also passes through this state, so a driver that had connected before its load
	// failed is withdrawn as well. The event comes for other modules too; the withdrawals compare
	// addresses and clear only what lies inside mod.
	if (state == MODULE_STATE_GOING) {
		// Interrupts go first: a handler may call _pmd_gpon_isr_wrapper, so once the last one has
		// finished, it can no longer queue work behind the GPON withdrawal's flush.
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

	rc = pmd_board_profile_check();
	if (rc != 0)
		return rc;
	pmd_board_log_init();
	// The chip has to exist before the adapter is registered, since transfers can arrive as soon
	// as the I2C core knows the bus, and they use the chip's memory.
	rc = pmd_board_chip_init();
	if (rc != 0)
		return rc;
	rc = pmd_board_i2c_init();
	if (rc != 0) {
		pmd_board_chip_exit();
		return rc;
	}
	rc = register_module_notifier(&pmd_board_module_nb);
	// This is the last step that can fail; the earlier ones are undone in reverse, the adapter
	// before the chip it reaches.
	if (rc != 0) {
		pmd_board_i2c_exit();
		pmd_board_chip_exit();
		return rc;
	}
	// A debugfs failure needs no handling: an error pointer is accepted as parent and by the
	// removal, and the board works without its files.
	pmd_board_debugfs = debugfs_create_dir("pmd_board", NULL);
	// The _unsafe variant is enough because the operations made by DEFINE_DEBUGFS_ATTRIBUTE guard
	// themselves against removal of the file while they run.
	debugfs_create_file_unsafe("alarm", 0600, pmd_board_debugfs, NULL, &pmd_alarm_fops);
	debugfs_create_file_unsafe("log_level", 0600, pmd_board_debugfs, NULL, &pmd_log_fops);
	debugfs_create_file_unsafe("alarm_deliveries", 0400, pmd_board_debugfs, NULL,
				   &pmd_deliveries_fops);
	debugfs_create_file_unsafe("gpon_callback_runs", 0400, pmd_board_debugfs, NULL,
				   &pmd_callback_runs_fops);
	debugfs_create_file_unsafe("transfers", 0400, pmd_board_debugfs, NULL, &pmd_transfers_fops);
	debugfs_create_file_unsafe("cpu_running", 0400, pmd_board_debugfs, NULL,
				   &pmd_cpu_running_fops);
	debugfs_create_file_unsafe("firmware_running", 0400, pmd_board_debugfs, NULL,
				   &pmd_firmware_running_fops);
	debugfs_create_file_unsafe("frames", 0400, pmd_board_debugfs, NULL, &pmd_frames_fops);
	debugfs_create_file_unsafe("frames_digest", 0400, pmd_board_debugfs, NULL,
				   &pmd_frames_digest_fops);
	pr_info("pmd_board_sim: PMD on I2C addresses %#x-%#x, alarm interrupt %d, reset GPIO %#x\n",
		PMD_BOARD_I2C_ADDR, PMD_BOARD_I2C_ADDR + PMD_BOARD_I2C_CLIENTS - 1,
		pmd_board.alarm_irq, pmd_board.reset_gpio);
	return 0;
}

static void __exit pmd_board_exit(void)
{
	// The files go first because their reads and writes call into the chip and the other parts
	// taken down below.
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
MODULE_VERSION(PMD_MODULE_VERSION);
