/* SPDX-License-Identifier: GPL-2.0-only */
/* The board profile's keys (host/board_profile.def) as module parameters, for the virtual board's
 * modules: each takes the keys marked for the kernel board whose part of the board ("sets") is
 * its own, as the host board's keys of the same names, with -1 for none and 0 for off.
 *
 * Before including, a module defines PMD_PROFILE_SETS_<part>(...) as __VA_ARGS__ for each part it
 * takes (chip, board_support, datapath, log_facility); the others expand to nothing. The file that
 * defines PMD_PROFILE_DEFINE gets the record's defaults, its parameters and pmd_profile_check().
 */
#ifndef PMD_KERNEL_LINUX_BOARD_PROFILE_PARAMS_H
#define PMD_KERNEL_LINUX_BOARD_PROFILE_PARAMS_H

#include <linux/errno.h>
#include <linux/moduleparam.h>
#include <linux/kernel.h>
#include <linux/printk.h>
#include <linux/string.h>
#include <linux/types.h>

#include "driver/pmd_access/pmd_wire.h"

#ifndef PMD_PROFILE_SETS_chip
#define PMD_PROFILE_SETS_chip(...)
#endif
#ifndef PMD_PROFILE_SETS_board_support
#define PMD_PROFILE_SETS_board_support(...)
#endif
#ifndef PMD_PROFILE_SETS_datapath
#define PMD_PROFILE_SETS_datapath(...)
#endif
#ifndef PMD_PROFILE_SETS_log_facility
#define PMD_PROFILE_SETS_log_facility(...)
#endif
#define PMD_PROFILE_SETS_interrupts(...)
#define PMD_PROFILE_SETS_kernel(...)
#define PMD_PROFILE_SETS_transport(...)

#define PMD_PROFILE_KERNEL_host(sets, ...)
#define PMD_PROFILE_KERNEL_host_kernel(sets, ...) PMD_PROFILE_SETS_##sets(__VA_ARGS__)
#define PMD_PROFILE_ROW(X, name, kind, ctype, min, max, deflt, sets, where, expected, help) \
	PMD_PROFILE_KERNEL_##where(sets, X(name, kind, min, max, deflt, expected, help))

#define PMD_PROFILE_MEMBER_flag(name) bool name;
#define PMD_PROFILE_MEMBER_number(name) unsigned int name;
#define PMD_PROFILE_MEMBER_number_or_none(name) int name;
#define PMD_PROFILE_MEMBER_count_or_off(name) unsigned int name;
#define PMD_PROFILE_MEMBER_code_at_word(name) char *name;
#define PMD_PROFILE_MEMBER(name, kind, min, max, deflt, expected, help) \
	PMD_PROFILE_MEMBER_##kind(name)

struct pmd_board_profile {
	int unused; /* a module may take no key of a part */
#define BOARD_PROFILE_KEY(...) PMD_PROFILE_ROW(PMD_PROFILE_MEMBER, __VA_ARGS__)
#include "host/include/host/board_profile.def"
#undef BOARD_PROFILE_KEY
};

extern struct pmd_board_profile pmd_board;

/* A CODE@WORD value, "CODE@WORD" or "off", into its setting's three members: 0, or -EINVAL for
 * anything else (a code past 0xFFFF, a data word past 63), which pmd_profile_check() refuses.
 */
static inline int pmd_profile_code_at_word(const char *text, u8 *on, u16 *code, u8 *word)
{
	unsigned int c, w;
	char end;

	*on = 0;
	if (!text || strcmp(text, "off") == 0)
		return 0;
	if (sscanf(text, "%i@%i%c", &c, &w, &end) != 2 || c > 0xFFFF || w > PMD_MAILBOX_SEQ_MASK)
		return -EINVAL;
	*on = 1;
	*code = (u16)c;
	*word = (u8)w;
	return 0;
}

/* The chip keys into the chip model's settings (model/pmd_chip.h), each into the member of its
 * name: for the module that takes the chip's keys and no others, expanded a row each
 * (PMD_PROFILE_ROW) in a function with `settings` (struct pmd_chip_settings *) in scope, once
 * pmd_profile_check() has passed.
 */
#define PMD_PROFILE_CHIP_flag(name) settings->name = pmd_board.name;
#define PMD_PROFILE_CHIP_number(name) settings->name = pmd_board.name;
#define PMD_PROFILE_CHIP_count_or_off(name) settings->name = pmd_board.name;
#define PMD_PROFILE_CHIP_code_at_word(name)                                  \
	pmd_profile_code_at_word(pmd_board.name, &settings->name##_on,       \
				 &settings->name##_code, &settings->name##_word);
#define PMD_PROFILE_CHIP(name, kind, min, max, deflt, expected, help) \
	PMD_PROFILE_CHIP_##kind(name)

#ifdef PMD_PROFILE_DEFINE
#define PMD_PROFILE_STRING(x) #x
#define PMD_PROFILE_DEFAULT_flag(name, deflt) .name = deflt,
#define PMD_PROFILE_DEFAULT_number(name, deflt) .name = deflt,
#define PMD_PROFILE_DEFAULT_number_or_none(name, deflt) .name = deflt,
#define PMD_PROFILE_DEFAULT_count_or_off(name, deflt)
#define PMD_PROFILE_DEFAULT_code_at_word(name, deflt)
#define PMD_PROFILE_DEFAULT(name, kind, min, max, deflt, expected, help) \
	PMD_PROFILE_DEFAULT_##kind(name, deflt)
struct pmd_board_profile pmd_board = {
#define BOARD_PROFILE_KEY(...) PMD_PROFILE_ROW(PMD_PROFILE_DEFAULT, __VA_ARGS__)
#include "host/include/host/board_profile.def"
#undef BOARD_PROFILE_KEY
};

#define PMD_PROFILE_PARAM_flag bool
#define PMD_PROFILE_PARAM_number uint
#define PMD_PROFILE_PARAM_number_or_none int
#define PMD_PROFILE_PARAM_count_or_off uint
#define PMD_PROFILE_PARAM_code_at_word charp
#define PMD_PROFILE_FORM_flag ""
#define PMD_PROFILE_FORM_number ""
#define PMD_PROFILE_FORM_number_or_none " (-1: none)"
#define PMD_PROFILE_FORM_count_or_off " (0: off)"
#define PMD_PROFILE_FORM_code_at_word ""
/* module_param_named pastes its type, so the type is expanded one macro before it. */
#define PMD_PROFILE_PARAM_OF(name, type) module_param_named(name, pmd_board.name, type, 0444)
#define PMD_PROFILE_PARAM(name, kind, min, max, deflt, expected, help)      \
	PMD_PROFILE_PARAM_OF(name, PMD_PROFILE_PARAM_##kind);                \
	MODULE_PARM_DESC(name, help PMD_PROFILE_FORM_##kind " [" PMD_PROFILE_STRING(deflt) "]");
#define BOARD_PROFILE_KEY(...) PMD_PROFILE_ROW(PMD_PROFILE_PARAM, __VA_ARGS__)
#include "host/include/host/board_profile.def"
#undef BOARD_PROFILE_KEY

static int pmd_profile_in_range(const char *module, const char *name, long long value,
				long long min, long long max, long long absent,
				const char *expected)
{
	if (value == absent || (value >= min && value <= max))
		return 1;
	pr_err("%s: %s=%lld: expected %s\n", module, name, value, expected);
	return 0;
}

static inline int pmd_profile_code_at_word_valid(const char *module, const char *name,
						 const char *text, const char *expected)
{
	u8 on, word;
	u16 code;

	if (pmd_profile_code_at_word(text, &on, &code, &word) == 0)
		return 1;
	pr_err("%s: %s=%s: expected %s\n", module, name, text, expected);
	return 0;
}

/* A value outside its key's range fails the load. */
#define PMD_PROFILE_CHECK_flag(name, min, max, expected)
#define PMD_PROFILE_CHECK_number(name, min, max, expected) \
	ok &= pmd_profile_in_range(module, #name, pmd_board.name, min, max, min, expected);
#define PMD_PROFILE_CHECK_number_or_none(name, min, max, expected) \
	ok &= pmd_profile_in_range(module, #name, pmd_board.name, min, max, -1, expected);
#define PMD_PROFILE_CHECK_count_or_off(name, min, max, expected) \
	ok &= pmd_profile_in_range(module, #name, pmd_board.name, min, max, 0, expected);
#define PMD_PROFILE_CHECK_code_at_word(name, min, max, expected) \
	ok &= pmd_profile_code_at_word_valid(module, #name, pmd_board.name, expected);
#define PMD_PROFILE_CHECK(name, kind, min, max, deflt, expected, help) \
	PMD_PROFILE_CHECK_##kind(name, min, max, expected)
static int pmd_profile_check(const char *module)
{
	int ok = 1;

#define BOARD_PROFILE_KEY(...) PMD_PROFILE_ROW(PMD_PROFILE_CHECK, __VA_ARGS__)
#include "host/include/host/board_profile.def"
#undef BOARD_PROFILE_KEY
	return ok ? 0 : -EINVAL;
}
#endif

#endif
