/*
 * Starts the laser-driver PLL as one straight sequence run by ld_pll_init, with the reference
 * clock test as its gate. One register, LD_PLL_CONTROL_1, is carried through the steps as a local
 * value and a sticky status, while the divider and clock-release settings come from two constant
 * tables applied entry by entry. The order is the point: settings go in before the reset bit is
 * raised, and clocks move to the PLL only after lock has been seen. No state is kept between
 * calls.
 */
#include "pmd_pll.h"

#include "../core/pmd_log.h"
#include "../pmd_access/ru_access.h"

/* A field of a register in memory, as the guarded steps change the working value. */
#define PLL_SET(value, field, v)                                                                   \
    ru_field_set(&LD_LIA_BLOCK, &LD_LIA_LD_PLL_CONTROL_1_REG, &LD_LIA_LD_PLL_CONTROL_1_##field##_FIELD, (value), (v))

// One field change, as ru_field_write takes it. The three records must belong together: the
// register to the block, the field to the register.
struct pmd_field_write {
    const ru_block_rec *block;
    const ru_reg_rec *reg;
    const ru_field_rec *field;
    uint32_t value;
};

static const struct pmd_field_write pmd_pll_dividers[] = {
    {&LD_LIA_BLOCK, &LD_LIA_LD_PLL_CONTROL_2_REG, &LD_LIA_LD_PLL_CONTROL_2_CFG_LD_PLL_NDIV_FRAC_FIELD, 0x8865A},
    {&LD_LIA_BLOCK, &LD_LIA_LD_PLL_DIVIDER_0_REG, &LD_LIA_LD_PLL_DIVIDER_0_CFG_LD_PLL_MDIV_0_FIELD, 2},
    {&LD_LIA_BLOCK, &LD_LIA_LD_PLL_DIVIDER_1_REG, &LD_LIA_LD_PLL_DIVIDER_1_CFG_LD_PLL_MDIV_1_FIELD, 5},
    {&LD_LIA_BLOCK, &LD_LIA_LD_PLL_DIVIDER_2_REG, &LD_LIA_LD_PLL_DIVIDER_2_CFG_LD_PLL_MDIV_2_FIELD, 5},
    {&LD_LIA_BLOCK, &LD_LIA_LD_PLL_DIVIDER_3_REG, &LD_LIA_LD_PLL_DIVIDER_3_CFG_LD_PLL_MDIV_3_FIELD, 39},
    {&LD_LIA_BLOCK, &LD_LIA_LD_PLL_DIVIDER_4_REG, &LD_LIA_LD_PLL_DIVIDER_4_CFG_LD_PLL_MDIV_4_FIELD, 5},
    {&LD_LIA_BLOCK, &LD_LIA_LD_PLL_DIVIDER_5_REG, &LD_LIA_LD_PLL_DIVIDER_5_CFG_LD_PLL_MDIV_5_FIELD, 5},
};

/* Once locked: the core and BSL_DB clocks from the PLL, and the clock-dependent blocks out of
 * reset, in this order. */
static const struct pmd_field_write pmd_pll_clock_release[] = {
    {&CRT_BLOCK, &CRT_CLOCK_SOURCE_CONFIG_REG, &CRT_CLOCK_SOURCE_CONFIG_CFG_CORE_CLOCK_SOURCE_FIELD, 1},
    {&CRT_BLOCK, &CRT_DIGITAL_BLOCK_RESET_CONFIG_REG, &CRT_DIGITAL_BLOCK_RESET_CONFIG_CFG_GEN_CLOCKS_RST_FIELD, 0},
    {&CRT_BLOCK, &CRT_CLOCK_SOURCE_CONFIG_REG, &CRT_CLOCK_SOURCE_CONFIG_CFG_BSL_DB_CLOCK_SOURCE_FIELD, 1},
    {&CRT_BLOCK, &CRT_DIGITAL_BLOCK_RESET_CONFIG_REG, &CRT_DIGITAL_BLOCK_RESET_CONFIG_CFG_LDC_RST_FIELD, 0},
    {&CRT_BLOCK, &CRT_DIGITAL_BLOCK_RESET_CONFIG_REG, &CRT_DIGITAL_BLOCK_RESET_CONFIG_CFG_DYN_MDIV_RST_FIELD, 0},
};

static void pmd_field_writes(const struct pmd_field_write *writes, unsigned int count)
{
    // Array order is bus order, and a failed entry does not stop those after it.
    for (unsigned int i = 0; i < count; i++)
        ru_field_write(writes[i].block, writes[i].reg, writes[i].field, writes[i].value);
}

/* Sends the working value only while nothing guarded has failed; the first failure is kept. */
static void pmd_pll_guarded_write(int *status, uint32_t value)
{
    if (*status == 0)
        *status = ru_reg_write(&LD_LIA_BLOCK, &LD_LIA_LD_PLL_CONTROL_1_REG, value);
}

static int pmd_refclk_present(void)
{
    uint32_t status = 0;

    // Writing 0 first gives the enable a 0 to 1 change even when an earlier load left it at 1.
    ru_field_write(&CRT_BLOCK, &CRT_REF_CLOCK_MONITOR_CONFIG_REG, &CRT_REF_CLOCK_MONITOR_CONFIG_CFG_REFCLK_MON_EN_FIELD, 0);
    ru_field_write(&CRT_BLOCK, &CRT_REF_CLOCK_MONITOR_CONFIG_REG, &CRT_REF_CLOCK_MONITOR_CONFIG_CFG_REFCLK_MON_EN_FIELD, 1);
    // A monitor that cannot be read counts as no reference clock, so bring-up stops before the PLL
    // is touched.
    if (ru_reg_read(&CRT_BLOCK, &CRT_REF_CLOCK_MONITOR_STATUS_REG, &status) != 0)
        return 0;
    // The limit is inclusive: a result of 10 passes, 9 does not.
    return ru_field_get(&CRT_BLOCK, &CRT_REF_CLOCK_MONITOR_STATUS_REG,
                        &CRT_REF_CLOCK_MONITOR_STATUS_STAT_REFCLK_MON_RESULT_FIELD, status) >= PMD_REFCLK_MON_MIN_RESULT;
}

/* A read that fails counts as not locked. */
static int pmd_pll_locked(void)
{
    // There is no sleep between polls, so the longest wait is 1023 register reads and shortens on
    // a faster bus.
    for (unsigned int poll = 0; poll < PMD_PLL_LOCK_POLLS; poll++) {
        if (ru_field_read(&LD_LIA_BLOCK, &LD_LIA_LD_PLL_STATUS_REG, &LD_LIA_LD_PLL_STATUS_LD_PLL_LOCK_FIELD) != 0)
            return 1;
    }
    return 0;
}

int ld_pll_init(void)
{
    uint32_t value = 0;
    int status;

    if (!pmd_refclk_present()) {
        pmd_log_error("pll error: External reference clock frequency failure");
        return -1;
    }

    // This result seeds the guard: if the read fails, no later write of the working value goes
    // out, so a value not based on the register never reaches the chip.
    status = ru_reg_read(&LD_LIA_BLOCK, &LD_LIA_LD_PLL_CONTROL_1_REG, &value);
    value = PLL_SET(value, CFG_LD_PLL_KA, 3);
    value = PLL_SET(value, CFG_LD_PLL_KI, 1);
    value = PLL_SET(value, CFG_LD_PLL_KP, 9);
    value = PLL_SET(value, CFG_LD_PLL_MODE1P25, 1);
    // The four loop settings go out in one write, while the power-down bit is still as it was
    // read.
    pmd_pll_guarded_write(&status, value);
    value = PLL_SET(value, CFG_LD_PLL_PWRDN, 0);
    pmd_pll_guarded_write(&status, value);
    value = PLL_SET(value, CFG_LD_PLL_PDIV, 1);
    value = PLL_SET(value, CFG_LD_PLL_NDIV_INT, 99);
    pmd_pll_guarded_write(&status, value);

    pmd_field_writes(pmd_pll_dividers, sizeof pmd_pll_dividers / sizeof pmd_pll_dividers[0]);

    value = PLL_SET(value, CFG_LD_PLL_RESETB, 1);
    pmd_pll_guarded_write(&status, value);

    if (!pmd_pll_locked()) {
        pmd_log_error("PLL lock has failed");
        return -1;
    }

    // The working value still holds every earlier field, so this write changes only the
    // post-divider reset bit.
    value = PLL_SET(value, CFG_LD_PLL_POST_RESETB, 1);
    pmd_pll_guarded_write(&status, value);

    pmd_field_writes(pmd_pll_clock_release, sizeof pmd_pll_clock_release / sizeof pmd_pll_clock_release[0]);
    return status;
}
