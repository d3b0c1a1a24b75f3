/* The command table, one row per command number, so a request finds its command by the number's
 * low byte and then checks the whole value. */
#include "pmd_request.h"

extern "C" constexpr struct pmd_command pmd_commands[PMD_IOCTL_COUNT] = {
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
    {PMD_IOCTL_I2C_WRITE, pmd_ioctl_i2c_write},
    {PMD_IOCTL_I2C_READ, pmd_ioctl_i2c_read},
    {PMD_IOCTL_FILE_WRITE, pmd_ioctl_file_write},
    {PMD_IOCTL_FILE_READ, pmd_ioctl_file_read},
    {PMD_IOCTL_SW_DOWNLOAD, pmd_ioctl_sw_download},
    {PMD_IOCTL_FILE_REG_WRITE, pmd_ioctl_file_reg_write},
    {PMD_IOCTL_FILE_REG_READ, pmd_ioctl_file_reg_read},
    {PMD_IOCTL_SET_MSG, pmd_ioctl_set_msg},
    {PMD_IOCTL_GET_MSG, pmd_ioctl_get_msg},
};

namespace {

constexpr bool rows_are_their_numbers()
{
    for (unsigned int i = 0; i < PMD_IOCTL_COUNT; i++) {
        if (PMD_IOCTL_NR(pmd_commands[i].number) != i || ((pmd_commands[i].number >> 8) & 0xFFu) != PMD_IOCTL_MAGIC)
            return false;
    }
    return true;
}

static_assert(rows_are_their_numbers(), "row i of the command table is command number i, of type PMD_IOCTL_MAGIC");

} // namespace
