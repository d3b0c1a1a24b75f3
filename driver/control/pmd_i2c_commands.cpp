/* Raw reads and writes of one PMD client; client and offset go to the transfer as the record
 * holds them, and the transfer checks them. */
#include "../pmd_access/pmd_i2c.h"
#include "pmd_request.h"

int pmd_i2c_write_backend(struct pmd_request *req, uint16_t len)
{
    return pmd_dev_i2c_op(req->rec.client, req->rec.offset, req->data, len, 0);
}

int pmd_i2c_read_backend(struct pmd_request *req, uint16_t len)
{
    return pmd_dev_i2c_op(req->rec.client, req->rec.offset, req->data, len, 1);
}
