/* The host-file and register-file commands. The file commands always work from the start of the
 * file (offset is not read); the register-file commands move one 32-bit value in the machine's
 * order, to or from the calibration image, never the PMD. */
#include "../pmd_access/ru_access.h"
#include "../regfile/pmd_file.h"
#include "../regfile/pmd_regfile.h"
#include "pmd_request.h"

int pmd_file_write_backend(struct pmd_request *req, uint16_t len)
{
    return pmd_dev_file_op(req->rec.client, req->data, len, 0);
}

int pmd_file_read_backend(struct pmd_request *req, uint16_t len)
{
    return pmd_dev_file_op(req->rec.client, req->data, len, 1);
}

/* The register at the record's offset. */
int pmd_file_reg_find(struct pmd_request *req)
{
    return ru_reg_addr_find(req->rec.offset, &req->block, &req->reg);
}

int pmd_file_reg_write_backend(struct pmd_request *req, uint16_t len)
{
    (void)len;
    return pmd_ru_file_reg_write(req->block, req->reg, req->value);
}

int pmd_file_reg_read_backend(struct pmd_request *req, uint16_t len)
{
    (void)len;
    return pmd_ru_file_reg_read(req->block, req->reg, &req->value);
}
