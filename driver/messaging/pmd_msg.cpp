/*
 * Carries one message to the firmware and back, one data word per write and read of the mailboxes.
 * pmd_msg_handler keeps calling the handler that msg_state selects: a write step leads to the read
 * step, and an accepted answer leads either to the next write or to the finish. The handlers share
 * the transaction record, while the state, the sync bit and the retry counters are globals that
 * outlive the call, so each exit has to leave them ready for the next one.
 */
#include "pmd_msg.h"

#include "../core/pmd_log.h"
#include "../platform/c_library.h"
#include "../pmd_access/pmd_i2c.h"
#include "../pmd_access/pmd_wire.h"

uint8_t sync_bit = 1;
int msg_state = PMD_MSG_STATE_INIT;
int retries_set_flag;
int retries_counter;

/* Each step below is a function of its own, so that its lines carry its name. */

static void reset_retries(void)
{
    retries_set_flag = 0;
    retries_counter = 0;
    pmd_log_debug("\n");
}

/* Whatever was under way, the next transaction starts afresh with sync 1. */
static void abort_msg(void)
{
    sync_bit = 1;
    reset_retries();
    pmd_log_error(" Msg transaction failed \n");
}

/* 0: the step is repeated; -1: its budget is spent and the transaction abandoned. */
static int set_retries(void)
{
    // The first failure sets the counter to 3, the next three bring it to 0, and the fifth in a
    // row abandons the transaction.
    if (retries_set_flag == 0) {
        retries_set_flag = 1;
        retries_counter = PMD_MSG_STEP_REPEATS - 1;
    } else if (retries_counter > 0) {
        retries_counter--;
    } else {
        reset_retries();
        abort_msg();
        return -1;
    }
    pmd_log_debug(" retries_set_flag %d retries_counter %d \n", retries_set_flag, retries_counter);
    return 0;
}

static int set_ingress_mailbox(msg_transaction_rec *msg)
{
    uint32_t word = 0;
    uint8_t wire[4];
    int rc;

    hm_message_to_mailbox(&msg->host_msg, &word);
    pmd_wire_put_be32(wire, word);
    rc = pmd_dev_i2c_op(PMD_I2C_CLIENT_REG, PMD_CPU_INGRESS_MAIL_BOX_ADDR, wire, sizeof wire, 0);
    pmd_log_debug("mailbox reg = %x (sync %d status %d seq %d id %x value %x). error = %d\n", word,
                  msg->host_msg.sync, (int)msg->host_msg.status, msg->host_msg.seq, msg->host_msg.id,
                  msg->host_msg.value, rc);
    return rc;
}

static int get_egress_mailbox(msg_transaction_rec *msg)
{
    uint8_t wire[4];
    uint32_t word;
    int rc = pmd_dev_i2c_op(PMD_I2C_CLIENT_REG, PMD_CPU_EGRESS_MAIL_BOX_ADDR, wire, sizeof wire, 1);

    // On a failed read pmd_msg keeps its earlier contents, so the result must be checked before
    // the fields are believed.
    if (rc != 0)
        return rc;
    word = pmd_wire_get_be32(wire);
    hm_mailbox_to_message(word, &msg->pmd_msg);
    pmd_log_debug("mailbox = %x (sync %d status %d seq %d id %x value %x). error = %d\n", word, msg->pmd_msg.sync,
                  (int)msg->pmd_msg.status, msg->pmd_msg.seq, msg->pmd_msg.id, msg->pmd_msg.value, 0);
    return 0;
}

// msg_state is left alone, so a return of 0 makes the driving loop run the same write again.
static int process_host_msg(void)
{
    pmd_log_debug("i2c transaction failed \n");
    return set_retries();
}

/* The firmware's error codes, by code; any other is out of range. */
static const char *const msg_error_text[] = {
    NULL,
    "bad parameters error \n",
    "sync mismatch error \n",
    "unknown msg error \n",
    "Wrong Sequence number received \n",
    NULL,
    "msg ID mismatch \n",
};

// Codes 0 and 5 have no text and codes from 7 up lie past the table; all of them get the
// out-of-range text.
static const char *msg_error_string(uint16_t code)
{
    const char *text = code < sizeof msg_error_text / sizeof msg_error_text[0] ? msg_error_text[code] : NULL;

    return text != NULL ? text : "msg error is out of range \n";
}

static void finish_msg(void)
{
    // Flipped only on success, so that an answer left over from this transaction fails the sync
    // check of the next.
    sync_bit = (uint8_t)(1 - sync_bit);
    msg_state = PMD_MSG_STATE_FINISH;
    reset_retries();
    pmd_log_debug("Next sync_bit = %d \n", sync_bit);
}

// A failed read, a wrong sync or a wrong seq repeats only the read, because msg_state stays at
// READ. An error status reported by the firmware ends the transaction at once, without using the
// retries.
static int process_pmd_msg(msg_transaction_rec *msg, int read_result)
{
    if (read_result != 0) {
        pmd_log_debug("i2c transaction failed \n");
        return set_retries();
    }
    // Checked before the status, since a stale answer's status says nothing about this
    // transaction.
    if (msg->pmd_msg.sync != sync_bit) {
        pmd_log_debug("Sync mismatch. Expected = %d \n", sync_bit);
        return set_retries();
    }
    if (msg->pmd_msg.status != 0) {
        pmd_log_debug("%s", msg_error_string(msg->pmd_msg.value));
        abort_msg();
        return -1;
    }
    pmd_log_debug("Seq  %d len %d \n", msg->pmd_msg.seq, msg->len);
    if (msg->host_msg.seq != msg->pmd_msg.seq) {
        pmd_log_debug("Seq mismatch. Expected = %d received %d \n", msg->host_msg.seq, msg->pmd_msg.seq);
        return set_retries();
    }
    // seq counts from 0: an 8-word message finishes at seq 7, a 1-word message at seq 0.
    if (msg->host_msg.seq == msg->len - 1) {
        finish_msg();
        return 0;
    }
    msg->host_msg.seq++;
    msg_state = PMD_MSG_STATE_SEND;
    reset_retries();
    return 0;
}

/* The ingress write of initiate_msg and send_msg alike. */
static int write_host_word(msg_transaction_rec *msg)
{
    if (set_ingress_mailbox(msg) == 0) {
        msg_state = PMD_MSG_STATE_READ;
        reset_retries();
        return 0;
    }
    return process_host_msg();
}

// Status 1 goes out only with this first word; send_msg clears it for the rest. For a get message
// the value stays 0 from the handler's memset.
static int initiate_msg(msg_transaction_rec *msg)
{
    msg->host_msg.sync = sync_bit;
    msg->host_msg.status = 1;
    msg->host_msg.seq = 0;
    if (get_msg_type(msg->host_msg.id))
        msg->host_msg.value = msg->data[0];
    return write_host_word(msg);
}

static int send_msg(msg_transaction_rec *msg)
{
    msg->host_msg.status = 0;
    if (get_msg_type(msg->host_msg.id))
        msg->host_msg.value = msg->data[msg->host_msg.seq];
    return write_host_word(msg);
}

// The word is stored before the answer is judged, because accepting it can advance host_msg.seq,
// which is the index used here.
static int read_msg(msg_transaction_rec *msg)
{
    const int rc = get_egress_mailbox(msg);

    /* Kept on every attempt: what stays is the accepted answer's. */
    if (!get_msg_type(msg->host_msg.id))
        msg->data[msg->host_msg.seq] = msg->pmd_msg.value;
    return process_pmd_msg(msg, rc);
}

// Both tables are indexed by msg_state and must follow the order of enum pmd_msg_state.
const char *const msg_state_string[PMD_MSG_STATE_COUNT] = {"init", "read", "send", "finish"};
const msg_state_handler msg_state_machine[PMD_MSG_STATE_FINISH] = {initiate_msg, read_msg, send_msg};

int pmd_msg_handler(uint32_t id, uint16_t *data, uint16_t length)
{
    msg_transaction_rec msg;
    uint8_t words;
    int rc;

    msg_seq_num_define();
    memset(&msg, 0, sizeof msg);

    // The table is indexed directly below, so this test must come first. A call refused by this or
    // the next two checks touches neither the bus nor the protocol state.
    if (id >= PMD_MSG_ID_COUNT) {
        pmd_log_error(",Wrong msg id %x \n", id);
        return -1;
    }
    words = msg_seq_num[id];
    pmd_log_debug(",msg id %x msg transactions %d sync %d  \n", id, words, sync_bit);
    if (words == 0) {
        pmd_log_debug(",msg len is not yet defined \n");
        return -1;
    }
    // length is in bytes: 16 for id 128, 2 for id 129.
    if (get_msg_type(id) && length != 2 * words) {
        pmd_log_debug(",Wrong msg len. Expecting %d \n", 2 * words);
        return -1;
    }
    msg.len = words;
    msg.data = data;
    msg.host_msg.id = id;

    for (;;) {
        // Tested before the dispatch, as FINISH has no entry in the handler table.
        if (msg_state == PMD_MSG_STATE_FINISH) {
            msg_state = PMD_MSG_STATE_INIT;
            return 0;
        }
        pmd_log_debug("msg state %s \n", msg_state_string[msg_state]);
        rc = msg_state_machine[msg_state](&msg);
        // A step that will be repeated also returns 0, so a nonzero result means the transaction
        // was given up; going back to INIT lets the next call begin with initiate_msg.
        if (rc != 0) {
            pmd_log_debug("Failed in msg state %d \n", msg_state);
            msg_state = PMD_MSG_STATE_INIT;
            return rc;
        }
    }
}
