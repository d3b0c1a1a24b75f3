// SPDX-License-Identifier: GPL-2.0-only
// The board-support log facility: an enabled level per log id. A production board's starts at
// the error level, and so does this one; the parameter log_level (3 for debug) sets every id's
// level at load, and /sys/kernel/debug/pmd_board/log_level the driver's while the board runs.
#include <linux/atomic.h>
#include <linux/export.h>
#include <linux/kernel.h>
#include <linux/moduleparam.h>

#include "driver/core/pmd_module.h"
#include "driver/platform/vorn_log.h"
#include "kernel/linux/pmd_board_sim/board_sim.h"

#define PMD_LOG_IDS 64
#define PMD_LOG_ERROR 0

static int pmd_log_level_at_load = PMD_LOG_ERROR;
module_param_named(log_level, pmd_log_level_at_load, int, 0444);
MODULE_PARM_DESC(log_level, "the log facility's level for every id at load: -1 off, 0 error, 3 debug [0]");

static atomic_t pmd_log_levels[PMD_LOG_IDS];
static struct vornLog_record pmd_log_records[PMD_LOG_IDS];
static char pmd_log_names[PMD_LOG_IDS][16];

void pmd_board_log_init(void)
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

void pmd_board_log_set_level(u32 id, int level)
{
	if (id < PMD_LOG_IDS)
		atomic_set(&pmd_log_levels[id], level);
}

int pmd_board_log_level(u32 id)
{
	return id < PMD_LOG_IDS ? atomic_read(&pmd_log_levels[id]) : -1;
}
