#include "../platform/kernel_uaccess.h"
#include "pmd_request.h"

long pmd_buffer_procedure(unsigned long arg, uint8_t *data, const struct pmd_buffer_command *cmd)
{
    pmd_ioctl_rec rec;
    unsigned long left;
    uint16_t len;
    int rc;

    left = copy_from_user(&rec, pmd_user_ptr(arg), sizeof rec);
    if (left != 0)
        return (long)left;
    if (cmd->check != NULL) {
        rc = cmd->check(&rec);
        if (rc != 0)
            return rc;
    }
    len = rec.len > PMD_IOCTL_DATA_MAX ? (uint16_t)PMD_IOCTL_DATA_MAX : rec.len;

    if (cmd->direction == PMD_BUFFER_WRITE) {
        left = copy_from_user(data, pmd_rec_buf(&rec), len);
        if (left != 0)
            return (long)left;
        return cmd->backend(&rec, data, len);
    }
    rc = cmd->backend(&rec, data, len);
    if (rc != 0)
        return rc;
    return (long)copy_to_user(pmd_rec_buf(&rec), data, len);
}
