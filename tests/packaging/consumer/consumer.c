/* A user program of laser_dev's ioctl interface, built against an installed tree only. */
#include <pmd/pmd_ioctl.h>
#include <stdio.h>

int main(void)
{
    pmd_ioctl_rec rec = {.client = 0, .offset = 0x280, .len = 4};
    printf("%s %d\n", PMD_DEV_NAME, PMD_DEV_MAJOR);
    printf("I2C_READ 0x%08X number %u\n", PMD_IOCTL_I2C_READ, PMD_IOCTL_NR(PMD_IOCTL_I2C_READ));
    printf("record %u bytes, offset 0x%X, len %u\n", (unsigned)sizeof rec, rec.offset, rec.len);
    return 0;
}
