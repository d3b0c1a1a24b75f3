/* One mailbox word unpacked, the two conversions, the split of message ids into get and set
 * messages, and how many data words each message carries. The word's layout is pmd_wire.h's. */
#ifndef PMD_MESSAGING_HM_MESSAGE_H
#define PMD_MESSAGING_HM_MESSAGE_H

#include "../platform/kernel_types.h"

/* Ids 0 to PMD_MSG_ID_COUNT - 1 have an entry in msg_seq_num. */
#define PMD_MSG_ID_COUNT 130u

typedef struct hm_message_rec {
    uint8_t sync;    /* 0 or 1 */
    uint32_t status; /* 0 or 1 */
    uint8_t seq;     /* only the low 6 bits reach a word */
    uint32_t id;     /* only the low 8 bits reach a word */
    uint16_t value;
} hm_message_rec;

PMD_C_BEGIN
/* The number of 16-bit data words of each message, 0 for a message whose length is not defined
 * (and which therefore cannot be sent). pmd_msg_handler writes the defined entries at the start
 * of every transaction, so before the first one every entry is 0. */
extern uint8_t msg_seq_num[PMD_MSG_ID_COUNT];
/* Writes the defined entries of msg_seq_num: the parameter block's 8 words for get id 0 and set
 * id 128, 1 word for set id 129. */
void msg_seq_num_define(void);

/* Overwrites all five fields of msg. */
void hm_mailbox_to_message(uint32_t word, hm_message_rec *msg);
/* Each field replaces its own bits of *word; together they cover all 32. */
void hm_message_to_mailbox(const hm_message_rec *msg, uint32_t *word);
/* 1 for a set message (the host sends the data words), 0 for a get message. */
int get_msg_type(uint32_t id);
/* The id's entry of msg_seq_num; 0 for an id past the table. */
uint8_t get_msg_seq_num(uint32_t id);
PMD_C_END

#endif
