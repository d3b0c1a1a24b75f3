/* The shared header as a C user program sees it. The C++ tests call these functions to compare
 * the C view of the record and of the command numbers with their own. */
#include <stddef.h>
#include <string.h>

#include "driver/control/pmd_ioctl.h"

size_t pmd_c_rec_size(void)
{
    return sizeof(pmd_ioctl_rec);
}

size_t pmd_c_rec_client_at(void)
{
    return offsetof(pmd_ioctl_rec, client);
}

size_t pmd_c_rec_offset_at(void)
{
    return offsetof(pmd_ioctl_rec, offset);
}

size_t pmd_c_rec_len_at(void)
{
    return offsetof(pmd_ioctl_rec, len);
}

size_t pmd_c_rec_buf_at(void)
{
    return offsetof(pmd_ioctl_rec, buf);
}

/* A record filled field by field, as a C program would, handed back as its 12 bytes. */
void pmd_c_fill_rec(unsigned char out[12], unsigned char client, unsigned short offset,
                    unsigned short len, unsigned int buf)
{
    pmd_ioctl_rec rec;

    memset(&rec, 0, sizeof rec);
    rec.client = client;
    rec.offset = offset;
    rec.len = len;
    rec.buf = (pmd_ioctl_uaddr)(uintptr_t)buf;
    memcpy(out, &rec, sizeof rec);
}

/* The command number field of each command, by a switch on the values: the numbers are integer
 * constants to C, and two commands with one value would not compile. -1 for any other value. */
int pmd_c_command_nr(unsigned int cmd)
{
    switch (cmd) {
    case PMD_IOCTL_NOP_0: return 0;
    case PMD_IOCTL_NOP_1: return 1;
    case PMD_IOCTL_NOP_2: return 2;
    case PMD_IOCTL_INIT_TX_POWER: return 3;
    case PMD_IOCTL_INIT_RX_POWER: return 4;
    case PMD_IOCTL_GET_RX_OPTICAL_PWR: return 5;
    case PMD_IOCTL_GET_TX_OPTICAL_PWR: return 6;
    case PMD_IOCTL_GET_INIT_PARAMS: return 7;
    case PMD_IOCTL_GET_LASER_TEMP: return 8;
    case PMD_IOCTL_NOP_9: return 9;
    case PMD_IOCTL_NOP_10: return 10;
    case PMD_IOCTL_I2C_WRITE: return 11;
    case PMD_IOCTL_I2C_READ: return 12;
    case PMD_IOCTL_FILE_WRITE: return 13;
    case PMD_IOCTL_FILE_READ: return 14;
    case PMD_IOCTL_SW_DOWNLOAD: return 15;
    case PMD_IOCTL_FILE_REG_WRITE: return 16;
    case PMD_IOCTL_FILE_REG_READ: return 17;
    case PMD_IOCTL_SET_MSG: return 18;
    case PMD_IOCTL_GET_MSG: return 19;
    default: return -1;
    }
}
