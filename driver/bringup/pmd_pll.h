/* The PMD's PLL bring-up, at load: the reference clock checked with the CRT block's monitor, the
 * LD_LIA PLL's loop settings, feedback and output dividers programmed, lock awaited, the clock
 * sources switched to the PLL and three digital-block resets released.
 *
 * LD_PLL_CONTROL_1 is read once into a working value that each step changes field by field;
 * its guarded writes send the working value only while every guarded access so far succeeded,
 * and the first failure is the result. The other registers are changed by read-modify-writes
 * whose results are not looked at. 0; -1 when the reference clock fails or the PLL does not
 * lock; otherwise the first failed guarded access's result. No delays: the transfers pace it. */
#ifndef PMD_BRINGUP_PMD_PLL_H
#define PMD_BRINGUP_PMD_PLL_H

#include "../platform/kernel_types.h"

/* The monitor's lowest passing result, and how many times lock is read before giving up. */
#define PMD_REFCLK_MON_MIN_RESULT 10u
#define PMD_PLL_LOCK_POLLS 1023u

PMD_C_BEGIN
int ld_pll_init(void);
PMD_C_END

#endif
