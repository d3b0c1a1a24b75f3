/*
 * Converts between the 32-bit mailbox word and its five separate fields, and keeps the table of
 * data words per message id. Both conversions share the same masks and shifts, so a word unpacked
 * and packed again comes out unchanged.
 */
#include "hm_message.h"

#include "../pmd_access/pmd_wire.h"

uint8_t msg_seq_num[PMD_MSG_ID_COUNT];

namespace {

constexpr uint32_t sync_mask = 1u << PMD_MAILBOX_SYNC_SHIFT;
constexpr uint32_t status_mask = 1u << PMD_MAILBOX_STATUS_SHIFT;
constexpr uint32_t seq_mask = PMD_MAILBOX_SEQ_MASK << PMD_MAILBOX_SEQ_SHIFT;
constexpr uint32_t id_mask = PMD_MAILBOX_ID_MASK << PMD_MAILBOX_ID_SHIFT;
constexpr uint32_t value_mask = PMD_MAILBOX_VALUE_MASK;

// The OR exposes a bit that no field owns, the XOR a bit that two fields claim.
static_assert((sync_mask | status_mask | seq_mask | id_mask | value_mask) == 0xFFFFFFFFu &&
                  (sync_mask ^ status_mask ^ seq_mask ^ id_mask ^ value_mask) == 0xFFFFFFFFu,
              "the mailbox word's fields cover its 32 bits exactly once");

// Masking after the shift drops excess high bits instead of letting them spill into a neighbouring
// field: a seq of 64 is stored as 0.
void put_bits(uint32_t *word, uint32_t mask, uint32_t shift, uint32_t value)
{
    *word = (*word & ~mask) | ((value << shift) & mask);
}

} // namespace

void hm_mailbox_to_message(uint32_t word, hm_message_rec *msg)
{
    msg->sync = (uint8_t)((word & sync_mask) >> PMD_MAILBOX_SYNC_SHIFT);
    msg->status = (word & status_mask) >> PMD_MAILBOX_STATUS_SHIFT;
    msg->seq = (uint8_t)((word & seq_mask) >> PMD_MAILBOX_SEQ_SHIFT);
    msg->id = (word & id_mask) >> PMD_MAILBOX_ID_SHIFT;
    msg->value = (uint16_t)(word & value_mask);
}

void hm_message_to_mailbox(const hm_message_rec *msg, uint32_t *word)
{
    put_bits(word, sync_mask, PMD_MAILBOX_SYNC_SHIFT, msg->sync);
    put_bits(word, status_mask, PMD_MAILBOX_STATUS_SHIFT, msg->status);
    put_bits(word, seq_mask, PMD_MAILBOX_SEQ_SHIFT, msg->seq);
    put_bits(word, id_mask, PMD_MAILBOX_ID_SHIFT, msg->id);
    put_bits(word, value_mask, 0, msg->value);
}

int get_msg_type(uint32_t id)
{
    return id >= PMD_MSG_SET_ID_FIRST ? 1 : 0;
}

void msg_seq_num_define(void)
{
    msg_seq_num[PMD_MSG_ID_GET_PARAMS] = PMD_MSG_PARAMS_WORDS;
    msg_seq_num[PMD_MSG_ID_SET_PARAMS] = PMD_MSG_PARAMS_WORDS;
    msg_seq_num[PMD_MSG_ID_SET_CONTROL] = 1;
}

uint8_t get_msg_seq_num(uint32_t id)
{
    // Id 130 is the first one refused, and its 0 reads the same as an undefined length.
    return id < PMD_MSG_ID_COUNT ? msg_seq_num[id] : 0;
}
