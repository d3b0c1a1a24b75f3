/* The module record the kernel loads: description, the sibling modules that must be loaded
 * first, and the load and unload routines. */
#include "../platform/kernel_module.h"
#include "pmd_dev.h"
#include "pmd_module.h"

static const char *const pmd_module_depends[] = {
    "gpon_phy_i2c", /* I2C transport to the PMD */
    "gpon_stack",   /* alarm forwarding */
    "mirex",        /* management framework */
    "tolva_core",   /* data-path API */
    "tolva_system", /* data-path API: the system object */
    NULL,
};

struct module __this_module = {
    PMD_MODULE_NAME,
    PMD_MODULE_DESCRIPTION,
    pmd_module_depends,
};

int init_module(void)
{
    return pmd_dev_init();
}

void cleanup_module(void)
{
    pmd_dev_exit();
}
