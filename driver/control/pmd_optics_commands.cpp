/* The optics commands, which call their hooks, and the commands that do nothing. */
#include "../platform/kernel_uaccess.h"
#include "pmd_optics.h"
#include "pmd_request.h"

/* The getters' hooks give 32-bit values, and 4 bytes go out although the numbers say 2. */
static long pmd_copy_out_word(unsigned long arg, uint32_t value)
{
    return (long)copy_to_user(pmd_user_ptr(arg), &value, sizeof value);
}

long pmd_ioctl_nop(struct pmd_request *req, unsigned long arg)
{
    (void)req;
    (void)arg;
    return 0;
}

long pmd_ioctl_init_tx_power(struct pmd_request *req, unsigned long arg)
{
    (void)req;
    (void)arg;
    return pmd_dev_Ioctl_Init_Tx_Ldd_Power();
}

long pmd_ioctl_init_rx_power(struct pmd_request *req, unsigned long arg)
{
    (void)req;
    return pmd_dev_Ioctl_Init_Rx_Ldd_Power(arg);
}

long pmd_ioctl_get_rx_optical_pwr(struct pmd_request *req, unsigned long arg)
{
    (void)req;
    return pmd_copy_out_word(arg, pmd_dev_Ioctl_Get_Ldd_Rx_Optical_Pwr());
}

long pmd_ioctl_get_tx_optical_pwr(struct pmd_request *req, unsigned long arg)
{
    (void)req;
    return pmd_copy_out_word(arg, pmd_dev_Ioctl_Get_Ldd_Tx_Optical_Pwr());
}

long pmd_ioctl_get_init_params(struct pmd_request *req, unsigned long arg)
{
    (void)req;
    return pmd_dev_Ioctl_Get_Ldd_Init_Params(arg);
}

long pmd_ioctl_get_laser_temp(struct pmd_request *req, unsigned long arg)
{
    (void)req;
    return pmd_copy_out_word(arg, pmd_dev_Ioctl_Get_Ldd_Laser_Temp());
}
