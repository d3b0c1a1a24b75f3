/* Raw reads and writes of one PMD client; client and offset go to the transfer as the record
 * holds them, and the transfer checks them. */
#include "../pmd_access/pmd_i2c.h"
#include "pmd_request.h"

static int pmd_i2c_write_backend(const pmd_ioctl_rec *rec, uint8_t *data, uint16_t len)
{
    return pmd_dev_i2c_op(rec->client, rec->offset, data, len, 0);
}

static int pmd_i2c_read_backend(const pmd_ioctl_rec *rec, uint8_t *data, uint16_t len)
{
    return pmd_dev_i2c_op(rec->client, rec->offset, data, len, 1);
}

static const struct pmd_buffer_command pmd_i2c_write = {PMD_BUFFER_WRITE, NULL,
                                                        pmd_i2c_write_backend};
static const struct pmd_buffer_command pmd_i2c_read = {PMD_BUFFER_READ, NULL, pmd_i2c_read_backend};

static long pmd_ioctl_i2c_write(unsigned long arg, uint8_t *data)
{
    return pmd_buffer_procedure(arg, data, &pmd_i2c_write);
}

static long pmd_ioctl_i2c_read(unsigned long arg, uint8_t *data)
{
    return pmd_buffer_procedure(arg, data, &pmd_i2c_read);
}

const struct pmd_command pmd_i2c_commands[] = {
    {PMD_IOCTL_I2C_WRITE, pmd_ioctl_i2c_write},
    {PMD_IOCTL_I2C_READ, pmd_ioctl_i2c_read},
    {0, NULL},
};
