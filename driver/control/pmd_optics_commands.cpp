/* The optics commands, which call their hooks, and the commands that do nothing. */
#include "../platform/kernel_uaccess.h"
#include "pmd_optics.h"
#include "pmd_request.h"

/* The getters' hooks give 32-bit values, and 4 bytes go out although the numbers say 2. */
static long pmd_copy_out_word(unsigned long arg, uint32_t value)
{
    return (long)copy_to_user(pmd_user_ptr(arg), &value, sizeof value);
}

static long pmd_ioctl_nop(unsigned long arg, uint8_t *data)
{
    (void)arg;
    (void)data;
    return 0;
}

static long pmd_ioctl_init_tx_power(unsigned long arg, uint8_t *data)
{
    (void)arg;
    (void)data;
    return pmd_dev_Ioctl_Init_Tx_Ldd_Power();
}

static long pmd_ioctl_init_rx_power(unsigned long arg, uint8_t *data)
{
    (void)data;
    return pmd_dev_Ioctl_Init_Rx_Ldd_Power(arg);
}

static long pmd_ioctl_get_rx_optical_pwr(unsigned long arg, uint8_t *data)
{
    (void)data;
    return pmd_copy_out_word(arg, pmd_dev_Ioctl_Get_Ldd_Rx_Optical_Pwr());
}

static long pmd_ioctl_get_tx_optical_pwr(unsigned long arg, uint8_t *data)
{
    (void)data;
    return pmd_copy_out_word(arg, pmd_dev_Ioctl_Get_Ldd_Tx_Optical_Pwr());
}

static long pmd_ioctl_get_init_params(unsigned long arg, uint8_t *data)
{
    (void)data;
    return pmd_dev_Ioctl_Get_Ldd_Init_Params(arg);
}

static long pmd_ioctl_get_laser_temp(unsigned long arg, uint8_t *data)
{
    (void)data;
    return pmd_copy_out_word(arg, pmd_dev_Ioctl_Get_Ldd_Laser_Temp());
}

const struct pmd_command pmd_optics_commands[] = {
    {PMD_IOCTL_NOP_0, pmd_ioctl_nop},
    {PMD_IOCTL_NOP_1, pmd_ioctl_nop},
    {PMD_IOCTL_NOP_2, pmd_ioctl_nop},
    {PMD_IOCTL_INIT_TX_POWER, pmd_ioctl_init_tx_power},
    {PMD_IOCTL_INIT_RX_POWER, pmd_ioctl_init_rx_power},
    {PMD_IOCTL_GET_RX_OPTICAL_PWR, pmd_ioctl_get_rx_optical_pwr},
    {PMD_IOCTL_GET_TX_OPTICAL_PWR, pmd_ioctl_get_tx_optical_pwr},
    {PMD_IOCTL_GET_INIT_PARAMS, pmd_ioctl_get_init_params},
    {PMD_IOCTL_GET_LASER_TEMP, pmd_ioctl_get_laser_temp},
    {PMD_IOCTL_NOP_9, pmd_ioctl_nop},
    {PMD_IOCTL_NOP_10, pmd_ioctl_nop},
    {0, NULL},
};
