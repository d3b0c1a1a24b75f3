// SPDX-License-Identifier: GPL-2.0-only
// pmd_log_standin.ko, the board-support log facility's stand-in for a board without one: an
// enabled level per log id. A production board's starts at the error level, and so does this one;
// the parameter log_level (3 for debug) sets every id's level at load, and
// /sys/kernel/debug/pmd_log/level the driver's while it runs (-1 off, 0 errors, 3 debug).
//
// Contexts: vornLog_logIsEnabled in any (every driver log line; atomics only); the debugfs file
// in process context.
#include <linux/atomic.h>
#include <linux/debugfs.h>
#include <linux/export.h>
#include <linux/kernel.h>
#include <linux/module.h>
#include <linux/moduleparam.h>

#include "driver/core/pmd_module.h"
#include "driver/platform/vorn_log.h"

#define PMD_LOG_IDS 64
#define PMD_LOG_ERROR 0

static int pmd_log_level_at_load = PMD_LOG_ERROR;
module_param_named(log_level, pmd_log_level_at_load, int, 0444);
MODULE_PARM_DESC(log_level, "the log facility's level for every id at load: -1 off, 0 error, 3 debug [0]");

static atomic_t pmd_log_levels[PMD_LOG_IDS];
static struct vornLog_record pmd_log_records[PMD_LOG_IDS];
static char pmd_log_names[PMD_LOG_IDS][16];

static void pmd_log_init_levels(void)
{
	u32 id;

	for (id = 0; id < PMD_LOG_IDS; id++) {
		if (id == PMD_LOG_ID)
			snprintf(pmd_log_names[id], sizeof(pmd_log_names[id]), "PMD");
		else
			snprintf(pmd_log_names[id], sizeof(pmd_log_names[id]), "LOG%u", id);
		pmd_log_records[id].level = 0;
		pmd_log_records[id].name = pmd_log_names[id];
		atomic_set(&pmd_log_levels[id], pmd_log_level_at_load);
	}
}

const struct vornLog_record *vornLog_logIsEnabled(u32 id, u32 level)
{
	if (id >= PMD_LOG_IDS || (int)level > atomic_read(&pmd_log_levels[id]))
		return NULL;
	return &pmd_log_records[id];
}
EXPORT_SYMBOL(vornLog_logIsEnabled);

static int pmd_log_get(void *data, u64 *val)
{
	*val = (u64)(s64)atomic_read(&pmd_log_levels[PMD_LOG_ID]);
	return 0;
}

static int pmd_log_set(void *data, u64 val)
{
	s64 level = (s64)val;

	if (level < -1 || level > 7)
		return -EINVAL;
	atomic_set(&pmd_log_levels[PMD_LOG_ID], (int)level);
	return 0;
}
DEFINE_DEBUGFS_ATTRIBUTE(pmd_log_fops, pmd_log_get, pmd_log_set, "%lld\n");

static struct dentry *pmd_log_debugfs;

static int __init pmd_log_init(void)
{
	pmd_log_init_levels();
	pmd_log_debugfs = debugfs_create_dir("pmd_log", NULL);
	debugfs_create_file_unsafe("level", 0600, pmd_log_debugfs, NULL, &pmd_log_fops);
	return 0;
}

static void __exit pmd_log_exit(void)
{
	debugfs_remove_recursive(pmd_log_debugfs);
}

module_init(pmd_log_init);
module_exit(pmd_log_exit);

MODULE_DESCRIPTION("Log facility stand-in for the PMD driver: an enabled level per log id");
MODULE_LICENSE("GPL");
MODULE_VERSION(PMD_MODULE_VERSION);
