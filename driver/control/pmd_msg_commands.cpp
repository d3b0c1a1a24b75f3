/* The message commands: offset is the message id, client is not read, and the data buffer holds
 * the message's 16-bit words in the machine's order. Each command takes only its own kind of
 * message, and says so before anything reaches the PMD. */
#include "../core/pmd_log.h"
#include "../messaging/pmd_msg.h"
#include "pmd_request.h"

static int pmd_set_msg_check(const struct pmd_request *req)
{
    if (get_msg_type(req->rec.offset) == 1)
        return 0;
    pmd_log_error(" msg_id = %x  is not a set msg \n", req->rec.offset);
    return -1;
}

static int pmd_get_msg_check(const struct pmd_request *req)
{
    if (get_msg_type(req->rec.offset) == 0)
        return 0;
    pmd_log_error(" msg_id = %x is not a get msg \n", req->rec.offset);
    return -1;
}

static int pmd_msg_backend(struct pmd_request *req, uint16_t len)
{
    return pmd_msg_handler(req->rec.offset, req->words, len);
}

static const struct pmd_buffer_command pmd_set_msg = {PMD_BUFFER_WRITE, pmd_set_msg_check, pmd_msg_backend};
static const struct pmd_buffer_command pmd_get_msg = {PMD_BUFFER_READ, pmd_get_msg_check, pmd_msg_backend};

long pmd_ioctl_set_msg(struct pmd_request *req, unsigned long arg)
{
    return pmd_buffer_procedure(req, arg, &pmd_set_msg);
}

long pmd_ioctl_get_msg(struct pmd_request *req, unsigned long arg)
{
    return pmd_buffer_procedure(req, arg, &pmd_get_msg);
}
