/*
 * Answers the optics commands with a constant 0, which the command table's rows return as success
 * or, for the power and temperature getters, copy out as a 32-bit word.
 */
#include "pmd_optics.h"

int pmd_dev_Ioctl_Init_Tx_Ldd_Power(void)
{
    return 0;
}

// arg arrives exactly as the caller passed it to the ioctl, unchecked.
int pmd_dev_Ioctl_Init_Rx_Ldd_Power(unsigned long arg)
{
    (void)arg;
    return 0;
}

uint32_t pmd_dev_Ioctl_Get_Ldd_Rx_Optical_Pwr(void)
{
    return 0;
}

uint32_t pmd_dev_Ioctl_Get_Ldd_Tx_Optical_Pwr(void)
{
    return 0;
}

int pmd_dev_Ioctl_Get_Ldd_Init_Params(unsigned long arg)
{
    (void)arg;
    return 0;
}

uint32_t pmd_dev_Ioctl_Get_Ldd_Laser_Temp(void)
{
    return 0;
}

int pmd_dev_Ioctl_Set_Ldd_Optical_Params(void)
{
    return 0;
}

int pmd_dev_Ioctl_Get_Ldd_Optical_Params(void)
{
    return 0;
}

int pmd_dev_Ioctl_Get_Trx_Tx_Optical_Pwr(void)
{
    return 0;
}

int pmd_dev_Ioctl_Get_Trx_Rx_Optical_Pwr(void)
{
    return 0;
}

int pmd_dev_Ioctl_Get_Trx_Laser_Temp(void)
{
    return 0;
}

int pmd_dev_Ioctl_Get_Trx_Laser_Votage(void)
{
    return 0;
}

int pmd_dev_Ioctl_Get_Trx_Laser_Bias_Current(void)
{
    return 0;
}
