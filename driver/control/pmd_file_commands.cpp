/* The host-file, register-file and firmware commands. The file commands always work from the
 * start of the file (offset is not read); the register-file commands move one 32-bit value in
 * the machine's order, to or from the calibration image, never the PMD. */
#include "../bringup/pmd_sw_download.h"
#include "../platform/kernel_uaccess.h"
#include "../pmd_access/ru_access.h"
#include "../regfile/pmd_file.h"
#include "../regfile/pmd_regfile.h"
#include "pmd_request.h"

static int pmd_file_write_backend(struct pmd_request *req, uint16_t len)
{
    return pmd_dev_file_op(req->rec.client, req->data, len, 0);
}

static int pmd_file_read_backend(struct pmd_request *req, uint16_t len)
{
    return pmd_dev_file_op(req->rec.client, req->data, len, 1);
}

static const struct pmd_buffer_command pmd_file_write = {PMD_BUFFER_WRITE, NULL, pmd_file_write_backend};
static const struct pmd_buffer_command pmd_file_read = {PMD_BUFFER_READ, NULL, pmd_file_read_backend};

long pmd_ioctl_file_write(struct pmd_request *req, unsigned long arg)
{
    return pmd_buffer_procedure(req, arg, &pmd_file_write);
}

long pmd_ioctl_file_read(struct pmd_request *req, unsigned long arg)
{
    return pmd_buffer_procedure(req, arg, &pmd_file_read);
}

long pmd_ioctl_sw_download(struct pmd_request *req, unsigned long arg)
{
    (void)req;
    (void)arg;
    return pmd_dev_sw_download();
}

long pmd_ioctl_file_reg_write(struct pmd_request *req, unsigned long arg)
{
    unsigned long left = copy_from_user(&req->rec, pmd_user_ptr(arg), sizeof req->rec);
    int rc;

    if (left != 0)
        return (long)left;
    left = copy_from_user(&req->value, pmd_rec_buf(&req->rec), sizeof req->value);
    if (left != 0)
        return (long)left;
    rc = ru_reg_addr_find(req->rec.offset, &req->block, &req->reg);
    if (rc != 0)
        return rc;
    return pmd_ru_file_reg_write(req->block, req->reg, req->value);
}

long pmd_ioctl_file_reg_read(struct pmd_request *req, unsigned long arg)
{
    unsigned long left = copy_from_user(&req->rec, pmd_user_ptr(arg), sizeof req->rec);
    int rc;

    if (left != 0)
        return (long)left;
    rc = ru_reg_addr_find(req->rec.offset, &req->block, &req->reg);
    if (rc != 0)
        return rc;
    rc = pmd_ru_file_reg_read(req->block, req->reg, &req->value);
    if (rc != 0)
        return rc;
    return (long)copy_to_user(pmd_rec_buf(&req->rec), &req->value, sizeof req->value);
}
