/* A command row's copies and calls, in the order pmd_request.h gives for each kind of copies. */
#include "../platform/kernel_uaccess.h"
#include "pmd_request.h"

/* The record in, then the row's copies around its check and backend. */
static long pmd_record_procedure(const struct pmd_command *cmd, struct pmd_request *req, unsigned long arg)
{
    unsigned long left = copy_from_user(&req->rec, pmd_user_ptr(arg), sizeof req->rec);
    void __user *buf = pmd_rec_buf(&req->rec);
    uint16_t len;
    int rc;

    if (left != 0)
        return (long)left;
    // The value comes in ahead of the check, so an unreadable buf ends the request before the
    // check runs; buffer bytes wait until the check has passed.
    if (cmd->copies == PMD_COPY_VALUE_IN) {
        left = copy_from_user(&req->value, buf, sizeof req->value);
        if (left != 0)
            return (long)left;
    }
    if (cmd->check != NULL) {
        rc = cmd->check(req);
        if (rc != 0)
            return rc;
    }
    // A len of 65535 becomes 300, which keeps both buffer copies inside req->data.
    len = req->rec.len > PMD_IOCTL_DATA_MAX ? (uint16_t)PMD_IOCTL_DATA_MAX : req->rec.len;
    if (cmd->copies == PMD_COPY_BUFFER_IN) {
        left = copy_from_user(req->data, buf, len);
        if (left != 0)
            return (long)left;
    }
    rc = cmd->backend(req, len);
    // An inward row is finished here; an outward row goes on only when the backend returned 0, so
    // a failed read leaves buf untouched.
    if (rc != 0 || cmd->copies == PMD_COPY_BUFFER_IN || cmd->copies == PMD_COPY_VALUE_IN)
        return rc;
    if (cmd->copies == PMD_COPY_BUFFER_OUT)
        return (long)copy_to_user(buf, req->data, len);
    // What is left is PMD_COPY_VALUE_OUT: 4 bytes go out whatever len says.
    return (long)copy_to_user(buf, &req->value, sizeof req->value);
}

long pmd_command_run(const struct pmd_command *cmd, struct pmd_request *req, unsigned long arg)
{
    uint32_t value;

    switch (cmd->copies) {
    case PMD_COPY_NOTHING:
        // A NOP row has no action and still succeeds with 0.
        return cmd->action != NULL ? cmd->action() : 0;
    case PMD_COPY_ARG:
        return cmd->with_arg(arg);
    case PMD_COPY_WORD_OUT:
        value = cmd->getter();
        return (long)copy_to_user(pmd_user_ptr(arg), &value, sizeof value);
    default:
        return pmd_record_procedure(cmd, req, arg);
    }
}
