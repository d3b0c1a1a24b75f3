/* Raw reads and writes of one PMD client; client and offset go to the transfer as the record
 * holds them, and the transfer checks them. */
#include "../pmd_access/pmd_i2c.h"
#include "pmd_request.h"

static int pmd_i2c_write_backend(struct pmd_request *req, uint16_t len)
{
    return pmd_dev_i2c_op(req->rec.client, req->rec.offset, req->data, len, 0);
}

static int pmd_i2c_read_backend(struct pmd_request *req, uint16_t len)
{
    return pmd_dev_i2c_op(req->rec.client, req->rec.offset, req->data, len, 1);
}

static const struct pmd_buffer_command pmd_i2c_write = {PMD_BUFFER_WRITE, NULL, pmd_i2c_write_backend};
static const struct pmd_buffer_command pmd_i2c_read = {PMD_BUFFER_READ, NULL, pmd_i2c_read_backend};

long pmd_ioctl_i2c_write(struct pmd_request *req, unsigned long arg)
{
    return pmd_buffer_procedure(req, arg, &pmd_i2c_write);
}

long pmd_ioctl_i2c_read(struct pmd_request *req, unsigned long arg)
{
    return pmd_buffer_procedure(req, arg, &pmd_i2c_read);
}
