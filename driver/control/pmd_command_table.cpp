/* The command table, one row per command number, so a request finds its command by the number's
 * low byte and then checks the whole value. A row names what the command may change, its copies
 * and what it calls; a new command is a row here and its backend. The optics initialisations
 * count as writes: they are there to set the PMD up, whatever their hooks do today. A get
 * message reads, although its exchange goes through the mailbox, as an I2C read's header goes
 * out on the bus. */
#include "../bringup/pmd_sw_download.h"
#include "pmd_optics.h"
#include "pmd_request.h"

/* The rows' makers, one for each way of calling: each sets the calls of its copies and no other
 * (a constant expression cannot test a function's address, so the makers are the check). */
namespace {

constexpr pmd_command nothing(unsigned int number, pmd_command_access access, int (*action)(void))
{
    return {number, access, PMD_COPY_NOTHING, action, nullptr, nullptr, nullptr, nullptr};
}

constexpr pmd_command with_arg(unsigned int number, pmd_command_access access, int (*action)(unsigned long arg))
{
    return {number, access, PMD_COPY_ARG, nullptr, action, nullptr, nullptr, nullptr};
}

constexpr pmd_command word_out(unsigned int number, uint32_t (*getter)(void))
{
    return {number, PMD_COMMAND_READS, PMD_COPY_WORD_OUT, nullptr, nullptr, getter, nullptr, nullptr};
}

using check_fn = int (*)(struct pmd_request *req);
using backend_fn = int (*)(struct pmd_request *req, uint16_t len);

constexpr pmd_command record(unsigned int number, pmd_command_access access, pmd_copies copies, check_fn check,
                             backend_fn backend)
{
    return {number, access, copies, nullptr, nullptr, nullptr, check, backend};
}

} // namespace

extern "C" constexpr struct pmd_command pmd_commands[PMD_IOCTL_COUNT] = {
    nothing(PMD_IOCTL_NOP_0, PMD_COMMAND_READS, nullptr),
    nothing(PMD_IOCTL_NOP_1, PMD_COMMAND_READS, nullptr),
    nothing(PMD_IOCTL_NOP_2, PMD_COMMAND_READS, nullptr),
    nothing(PMD_IOCTL_INIT_TX_POWER, PMD_COMMAND_WRITES, pmd_dev_Ioctl_Init_Tx_Ldd_Power),
    with_arg(PMD_IOCTL_INIT_RX_POWER, PMD_COMMAND_WRITES, pmd_dev_Ioctl_Init_Rx_Ldd_Power),
    word_out(PMD_IOCTL_GET_RX_OPTICAL_PWR, pmd_dev_Ioctl_Get_Ldd_Rx_Optical_Pwr),
    word_out(PMD_IOCTL_GET_TX_OPTICAL_PWR, pmd_dev_Ioctl_Get_Ldd_Tx_Optical_Pwr),
    with_arg(PMD_IOCTL_GET_INIT_PARAMS, PMD_COMMAND_READS, pmd_dev_Ioctl_Get_Ldd_Init_Params),
    word_out(PMD_IOCTL_GET_LASER_TEMP, pmd_dev_Ioctl_Get_Ldd_Laser_Temp),
    nothing(PMD_IOCTL_NOP_9, PMD_COMMAND_READS, nullptr),
    nothing(PMD_IOCTL_NOP_10, PMD_COMMAND_READS, nullptr),
    record(PMD_IOCTL_I2C_WRITE, PMD_COMMAND_WRITES, PMD_COPY_BUFFER_IN, nullptr, pmd_i2c_write_backend),
    record(PMD_IOCTL_I2C_READ, PMD_COMMAND_READS, PMD_COPY_BUFFER_OUT, nullptr, pmd_i2c_read_backend),
    record(PMD_IOCTL_FILE_WRITE, PMD_COMMAND_WRITES, PMD_COPY_BUFFER_IN, nullptr, pmd_file_write_backend),
    record(PMD_IOCTL_FILE_READ, PMD_COMMAND_READS, PMD_COPY_BUFFER_OUT, nullptr, pmd_file_read_backend),
    nothing(PMD_IOCTL_SW_DOWNLOAD, PMD_COMMAND_WRITES, pmd_dev_sw_download),
    record(PMD_IOCTL_FILE_REG_WRITE, PMD_COMMAND_WRITES, PMD_COPY_VALUE_IN, pmd_file_reg_find, pmd_file_reg_write_backend),
    record(PMD_IOCTL_FILE_REG_READ, PMD_COMMAND_READS, PMD_COPY_VALUE_OUT, pmd_file_reg_find, pmd_file_reg_read_backend),
    record(PMD_IOCTL_SET_MSG, PMD_COMMAND_WRITES, PMD_COPY_BUFFER_IN, pmd_set_msg_check, pmd_msg_backend),
    record(PMD_IOCTL_GET_MSG, PMD_COMMAND_READS, PMD_COPY_BUFFER_OUT, pmd_get_msg_check, pmd_msg_backend),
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
