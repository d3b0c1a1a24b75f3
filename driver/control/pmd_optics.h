/* Optics hooks: one per optical quantity. None computes anything on this board: each reads no
 * argument, touches no state and returns 0. */
#ifndef PMD_CONTROL_PMD_OPTICS_H
#define PMD_CONTROL_PMD_OPTICS_H

#include "../platform/kernel_types.h"

PMD_C_BEGIN
int pmd_dev_Ioctl_Init_Tx_Ldd_Power(void);
int pmd_dev_Ioctl_Init_Rx_Ldd_Power(unsigned long arg);
uint32_t pmd_dev_Ioctl_Get_Ldd_Rx_Optical_Pwr(void);
uint32_t pmd_dev_Ioctl_Get_Ldd_Tx_Optical_Pwr(void);
int pmd_dev_Ioctl_Get_Ldd_Init_Params(unsigned long arg);
uint32_t pmd_dev_Ioctl_Get_Ldd_Laser_Temp(void);
int pmd_dev_Ioctl_Set_Ldd_Optical_Params(void);
int pmd_dev_Ioctl_Get_Ldd_Optical_Params(void);
int pmd_dev_Ioctl_Get_Trx_Tx_Optical_Pwr(void);
int pmd_dev_Ioctl_Get_Trx_Rx_Optical_Pwr(void);
int pmd_dev_Ioctl_Get_Trx_Laser_Temp(void);
int pmd_dev_Ioctl_Get_Trx_Laser_Votage(void);
int pmd_dev_Ioctl_Get_Trx_Laser_Bias_Current(void);
PMD_C_END

#endif
