/* The message commands: offset is the message id, client is not read, and the data buffer holds
 * the message's 16-bit words in the machine's order. Each command takes only its own kind of
 * message, and says so before anything reaches the PMD. */
#include "../core/pmd_log.h"
#include "../messaging/pmd_msg.h"
#include "pmd_request.h"

int pmd_set_msg_check(struct pmd_request *req)
{
    if (get_msg_type(req->rec.offset) == 1)
        return 0;
    pmd_log_error(" msg_id = %x  is not a set msg \n", req->rec.offset);
    return -1;
}

int pmd_get_msg_check(struct pmd_request *req)
{
    if (get_msg_type(req->rec.offset) == 0)
        return 0;
    pmd_log_error(" msg_id = %x is not a get msg \n", req->rec.offset);
    return -1;
}

int pmd_msg_backend(struct pmd_request *req, uint16_t len)
{
    return pmd_msg_handler(req->rec.offset, req->words, len);
}
