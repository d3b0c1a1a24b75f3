/* The PMD's I2C link as it is on the wire, for the driver, the chip model, the board and the
 * tests alike. C and C++.
 *
 * Every transfer is one frame: a 6-byte header, then for a write its payload.
 *
 *   byte 0     PMD_FRAME_START (0x07)
 *   byte 1     PMD_FRAME_DIR_READ (0x01) or PMD_FRAME_DIR_WRITE (0x00)
 *   bytes 2-5  the byte offset in the client's space, a 32-bit number, most significant first
 *   bytes 6-   write only: the payload, moved unchanged
 *
 * 32-bit quantities (register values, mailbox words, the alarm acknowledge word) travel most
 * significant byte first in both directions. */
#ifndef PMD_ACCESS_PMD_WIRE_H
#define PMD_ACCESS_PMD_WIRE_H

#ifdef __KERNEL__
#include <linux/types.h>
#else
#include <stdint.h>
#endif

/* The address space a frame is for; the transport takes the id as an unsigned byte. */
enum pmd_i2c_client {
    PMD_I2C_CLIENT_REG = 0,  /* the register blocks, the mailbox, the alarm acknowledge word */
    PMD_I2C_CLIENT_IRAM = 1, /* instruction RAM of the PMD's CPU */
    PMD_I2C_CLIENT_DRAM = 2, /* data RAM of the PMD's CPU */
    PMD_I2C_CLIENT_COUNT
};

#define PMD_FRAME_START 0x07u
#define PMD_FRAME_DIR_WRITE 0x00u
#define PMD_FRAME_DIR_READ 0x01u
#define PMD_FRAME_HEADER_LEN 6u
/* Most payload bytes one transfer may carry. */
#define PMD_FRAME_MAX_LEN 64000u

/* REG words reached by number rather than through the register database. The mailbox words are
 * registers of the CRT block as well, and the database checks that it agrees. */
#define PMD_CPU_EGRESS_MAIL_BOX_ADDR 0x298u  /* the firmware's answer */
#define PMD_CPU_INGRESS_MAIL_BOX_ADDR 0x29Cu /* the host's word to the firmware */
#define PMD_ALARM_ACK_ADDR 0x838u            /* writing 0 acknowledges the alarm */

/* The mailbox word, one each way per exchange with the PMD's firmware:
 *
 *   bit 31      sync: the host's sync bit; an answer carries the sync of the word it answers
 *   bit 30      status: host, 1 in a message's first word; firmware, 1 for an error
 *   bits 29-24  seq: the number of the data word carried or answered
 *   bits 23-16  id: the message id
 *   bits 15-0   value: a data word, or the firmware's error code */
#define PMD_MAILBOX_SYNC_SHIFT 31u
#define PMD_MAILBOX_STATUS_SHIFT 30u
#define PMD_MAILBOX_SEQ_SHIFT 24u
#define PMD_MAILBOX_SEQ_MASK 0x3Fu
#define PMD_MAILBOX_ID_SHIFT 16u
#define PMD_MAILBOX_ID_MASK 0xFFu
#define PMD_MAILBOX_VALUE_MASK 0xFFFFu

/* Message ids from this one on are set messages (the host sends the data words); below it, get
 * messages (the firmware answers with them). The firmware's messages: */
#define PMD_MSG_SET_ID_FIRST 128u
#define PMD_MSG_ID_GET_PARAMS 0u   /* get the 8-word parameter block */
#define PMD_MSG_ID_SET_PARAMS 128u /* set the 8-word parameter block */
#define PMD_MSG_ID_SET_CONTROL 129u /* set the one control word */
#define PMD_MSG_PARAMS_WORDS 8u

static inline uint32_t pmd_wire_get_be32(const uint8_t *p)
{
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | (uint32_t)p[3];
}

static inline void pmd_wire_put_be32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

/* Fills the 6 header bytes of a frame. */
static inline void pmd_wire_put_header(uint8_t *header, int is_read, uint32_t offset)
{
    header[0] = (uint8_t)PMD_FRAME_START;
    header[1] = (uint8_t)(is_read ? PMD_FRAME_DIR_READ : PMD_FRAME_DIR_WRITE);
    pmd_wire_put_be32(header + 2, offset);
}

#endif
