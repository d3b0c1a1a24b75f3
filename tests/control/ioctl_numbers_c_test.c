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

/* The command number field of each command, by a switch on the values of pmd_ioctl.h's list: the
 * numbers are integer constants to C, and two commands with one value would not compile. -1 for
 * any other value. */
int pmd_c_command_nr(unsigned int cmd)
{
#define PMD_C_CASE(name) \
    case name:           \
        return (int)PMD_IOCTL_NR(name);
    switch (cmd) {
        PMD_IOCTL_EACH(PMD_C_CASE)
    default:
        return -1;
    }
#undef PMD_C_CASE
}
