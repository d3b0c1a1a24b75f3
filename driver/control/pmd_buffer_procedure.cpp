/*
 * Copies the record in, lets an optional check refuse it, then moves the data before the backend
 * for a write and after it otherwise.
 */
#include "../platform/kernel_uaccess.h"
#include "pmd_request.h"

long pmd_buffer_procedure(struct pmd_request *req, unsigned long arg, const struct pmd_buffer_command *cmd)
{
    unsigned long left;
    uint16_t len;
    int rc;

    left = copy_from_user(&req->rec, pmd_user_ptr(arg), sizeof req->rec);
    if (left != 0)
        return (long)left;
    if (cmd->check != NULL) {
        rc = cmd->check(req);
        if (rc != 0)
            return rc;
    }
    // A len of 400 becomes 300, the size of req->data, so neither copy overruns it.
    len = req->rec.len > PMD_IOCTL_DATA_MAX ? (uint16_t)PMD_IOCTL_DATA_MAX : req->rec.len;

    if (cmd->direction == PMD_BUFFER_WRITE) {
        left = copy_from_user(req->data, pmd_rec_buf(&req->rec), len);
        if (left != 0)
            return (long)left;
        return cmd->backend(req, len);
    }
    rc = cmd->backend(req, len);
    if (rc != 0)
        return rc;
    return (long)copy_to_user(pmd_rec_buf(&req->rec), req->data, len);
}
