/* One whole message with the PMD's firmware, a data word per exchange over the two mailbox
 * words: pmd_msg_handler drives a small state machine through its handler table, tells fresh
 * answers from stale ones by sync_bit, and gives every step five attempts.
 *
 * pmd_msg_handler(id, data, length): a get message (id below 128) fills data[0] to data[N-1]
 * with the firmware's words, length not examined; a set message sends data[0] to data[N-1] and
 * needs length to be exactly 2 x N bytes. N is the id's msg_seq_num entry. 0 once every word was
 * exchanged, else -1. Calls must not overlap (the control device's mutex sees to it), and they
 * may sleep. */
#ifndef PMD_MESSAGING_PMD_MSG_H
#define PMD_MESSAGING_PMD_MSG_H

#include "../platform/kernel_types.h"
#include "hm_message.h"

enum pmd_msg_state {
    PMD_MSG_STATE_INIT = 0,
    PMD_MSG_STATE_READ = 1,
    PMD_MSG_STATE_SEND = 2,
    PMD_MSG_STATE_FINISH = 3, /* no handler: the driving loop ends the transaction */
    PMD_MSG_STATE_COUNT
};

/* How often a failed step is repeated before the transaction is abandoned. */
#define PMD_MSG_STEP_REPEATS 4

/* The context of one call. */
typedef struct msg_transaction_rec {
    hm_message_rec host_msg; /* the word the host writes next; seq is the word exchanged */
    hm_message_rec pmd_msg;  /* the word last read from the egress mailbox */
    uint16_t len;            /* data words of the message */
    uint16_t *data;
} msg_transaction_rec;

typedef int (*msg_state_handler)(msg_transaction_rec *msg);

PMD_C_BEGIN
/* The module-wide state of the protocol. */
extern uint8_t sync_bit;
extern int msg_state;
extern int retries_set_flag;
extern int retries_counter;
extern const char *const msg_state_string[PMD_MSG_STATE_COUNT];
extern const msg_state_handler msg_state_machine[PMD_MSG_STATE_FINISH];

int pmd_msg_handler(uint32_t id, uint16_t *data, uint16_t length);
PMD_C_END

#endif
