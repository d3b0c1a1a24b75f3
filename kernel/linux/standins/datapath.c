// SPDX-License-Identifier: GPL-2.0-only
// pmd_datapath_standin.ko, the data-path API's and its management framework's stand-in for a
// board without them: the system object and its attribute access. Word 0 of attribute 0, in host
// order, is the profile's gpon_board_type (a parameter).
//
// Contexts: every call in process context (the driver's load); pmd_datapath_lock is a spinlock.
#include <linux/export.h>
#include <linux/module.h>
#include <linux/spinlock.h>
#include <linux/string.h>

#define PMD_PROFILE_SETS_datapath(...) __VA_ARGS__
#define PMD_PROFILE_DEFINE
#include "kernel/linux/board_profile_params.h"
#include "driver/platform/datapath.h"

struct tolva_object {
	unsigned char attribute0[52];
};

static DEFINE_SPINLOCK(pmd_datapath_lock);
static struct tolva_object pmd_system;
static int pmd_system_references;

int tolva_system_get(tolva_object **handle)
{
	unsigned long flags;
	u32 word0 = pmd_board.gpon_board_type;
	size_t i;

	spin_lock_irqsave(&pmd_datapath_lock, flags);
	for (i = 0; i < sizeof(pmd_system.attribute0); i++)
		pmd_system.attribute0[i] = (unsigned char)(0xA0 + i);
	memcpy(pmd_system.attribute0, &word0, sizeof(word0));
	pmd_system_references++;
	spin_unlock_irqrestore(&pmd_datapath_lock, flags);
	*handle = &pmd_system;
	return 0;
}
EXPORT_SYMBOL(tolva_system_get);

int mirex_attrelem_get_as_buf(tolva_object *handle, uint32_t attr, int32_t element, void *buf,
			      uint32_t size)
{
	if (handle != &pmd_system || attr != 0 || element != -1)
		return -1;
	memcpy(buf, pmd_system.attribute0, min_t(size_t, size, sizeof(pmd_system.attribute0)));
	return 0;
}
EXPORT_SYMBOL(mirex_attrelem_get_as_buf);

int mirex_put(tolva_object *handle)
{
	unsigned long flags;
	int rc = 0;

	spin_lock_irqsave(&pmd_datapath_lock, flags);
	if (handle != &pmd_system || pmd_system_references == 0)
		rc = -1;
	else
		pmd_system_references--;
	spin_unlock_irqrestore(&pmd_datapath_lock, flags);
	return rc;
}
EXPORT_SYMBOL(mirex_put);

static int __init pmd_datapath_init(void)
{
	return pmd_profile_check("pmd_datapath_standin");
}

static void __exit pmd_datapath_exit(void)
{
}

module_init(pmd_datapath_init);
module_exit(pmd_datapath_exit);

MODULE_DESCRIPTION("Data-path API stand-in for the PMD driver: the system object and its attribute");
MODULE_LICENSE("GPL");
MODULE_VERSION(PMD_MODULE_VERSION);
