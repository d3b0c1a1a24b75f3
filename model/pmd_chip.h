/* The PMD's behaviour on its own, for every host of the chip model: the hosted model of the
 * development host and the virtual board module of a kernel build share it. C and C++;
 * freestanding: no library, no allocation, no global state, so that one chip is one struct.
 *
 * Bus side: frames as pmd_wire.h describes them, for client REG (4 KiB of 32-bit registers laid
 * out by the register map, most significant byte first on the wire, with the mailbox and the
 * alarm acknowledge word), IRAM (64 KiB) and DRAM (32 KiB). A malformed frame, an unknown
 * client, an unaligned offset, a range past the end of the space, or any frame while the PMD is
 * held in reset is refused (-1, no acknowledge) and changes nothing; a frame taken returns its
 * length.
 *
 * Chip behaviour: registers power on, and come out of a reset, at their reset values; the PMD's
 * CPU is held in reset while CRT DIGITAL_BLOCK_RESET_CONFIG.CFG_CPU_RST is 1, as it is at power
 * on; writing the alarm acknowledge word lowers the alarm line. What the chip's settings make of
 * the reference-clock monitor, the PLL, the IRAM read-back and the mailbox is told at struct
 * pmd_chip_settings.
 *
 * The firmware's mailbox: while the firmware runs (pmd_chip_firmware_running), every bus write of
 * the ingress mailbox word is answered in the egress word, which takes the answer at the next bus
 * read of it: the same sync, seq and id, status 0, and for a get message the data word asked for
 * (word seq of the 8-word parameter block for message 0, 0 for any other), for a set message 0.
 * Set message 128 writes word seq of the parameter block, 129 the control word. While the
 * firmware does not run an ingress word is not answered and the egress word stays as it is.
 * Power-on and reset clear the parameter block, the control word and an answer not yet shown.
 *
 * The chip keeps no lock: its user serialises every call on one chip. The callbacks run
 * synchronously inside the call that caused them, in the order things happened, and must not
 * call back into the chip. Either may be null. */
#ifndef MODEL_PMD_CHIP_H
#define MODEL_PMD_CHIP_H

#ifdef __KERNEL__
#include <linux/types.h>
#else
#include <stddef.h>
#include <stdint.h>
#endif

#define PMD_CHIP_REG_SIZE 0x1000u
#define PMD_CHIP_IRAM_SIZE 0x10000u
#define PMD_CHIP_DRAM_SIZE 0x8000u

/* What a board gets unless it says otherwise: a reference clock the monitor passes, a PLL that
 * locks at its first poll, and read-backs as written (corrupt_readback 0). */
#define PMD_CHIP_DEFAULT_REFCLK_RESULT 64u
#define PMD_CHIP_DEFAULT_PLL_LOCK_AFTER 1u
#define PMD_CHIP_REFCLK_RESULT_MAX 127u /* STAT_REFCLK_MON_RESULT is 7 bits wide */

/* How this chip's board behaves, all of it seen only through frames. */
struct pmd_chip_settings {
    /* CRT REF_CLOCK_MONITOR_STATUS.STAT_REFCLK_MON_RESULT once a bus write has turned
     * REF_CLOCK_MONITOR_CONFIG.CFG_REFCLK_MON_EN from 0 to 1; until then the field holds its
     * reset value 0. Only its low 7 bits are kept. */
    uint32_t refclk_result;
    /* Once a bus write has set LD_LIA LD_PLL_CONTROL_1.CFG_LD_PLL_RESETB, LD_PLL_STATUS.LD_PLL_LOCK
     * reads 1 from this bus read of LD_PLL_STATUS on (1: the first read); 0: it never locks. A
     * bus write that clears RESETB unlocks the PLL and starts the count again at the next set.
     * The other bits of LD_PLL_STATUS are as stored. */
    uint32_t pll_lock_after;
    /* The K-th bus read of IRAM since power on, counting reads of at least one byte, answers
     * with the lowest bit of its first byte flipped; the IRAM itself keeps what was written.
     * 0: no read is. */
    uint32_t corrupt_readback;
    /* After each ingress word, this many bus reads of the egress word still find the word that
     * was there before the answer. */
    uint32_t mailbox_stale;
    /* Then this many reads find the answer with the seq before its own (63 before 0). */
    uint32_t mailbox_seq_lag;
    /* When mailbox_error_on, the answer to data word mailbox_error_word of every message has
     * status 1 and value mailbox_error_code; the firmware takes nothing from that word. */
    uint8_t mailbox_error_on;
    uint8_t mailbox_error_word;
    uint16_t mailbox_error_code;
    /* No ingress word is ever answered. */
    uint8_t mailbox_silent;
};

/* About 100 KiB: allocate one, never put it on a stack. */
struct pmd_chip {
    uint8_t reg[PMD_CHIP_REG_SIZE]; /* the registers as they go on the wire */
    uint8_t iram[PMD_CHIP_IRAM_SIZE];
    uint8_t dram[PMD_CHIP_DRAM_SIZE];
    uint8_t in_reset;
    uint8_t alarm; /* the level of the alarm pin */
    uint8_t pll_started; /* RESETB set by the bus since it was last clear */
    uint32_t pll_polls;  /* reads of LD_PLL_STATUS since then */
    uint32_t iram_reads; /* bus reads of IRAM since power on */
    uint16_t fw_params[8]; /* the firmware's parameter block */
    uint16_t fw_control;   /* the firmware's control word */
    uint8_t mailbox_pending; /* an answer the egress word has not shown yet */
    uint32_t mailbox_answer;
    uint32_t mailbox_stale_left;
    uint32_t mailbox_lag_left;

    /* Set by the chip's user; power-on leaves them as they are. */
    struct pmd_chip_settings settings;
    void *ctx;
    /* At every change of the alarm pin's level. */
    void (*alarm_changed)(void *ctx, int asserted);
    /* For every frame the chip took, once its bytes have moved and before whatever the chip
     * does about them: the bytes written, or the bytes answered. */
    void (*frame_taken)(void *ctx, uint8_t client, int is_read, uint32_t offset, const uint8_t *data,
                        size_t len);
};

#ifdef __cplusplus
extern "C" {
#endif

/* Registers at their reset values, memories cleared, out of reset, alarm low (reported if it was
 * high), PLL not started, no IRAM read counted. A chip starts as a zeroed struct with its
 * settings and callbacks set, then powers on. */
void pmd_chip_power_on(struct pmd_chip *chip);

/* The bus side: len for a frame the chip took, -1 for one it refused. A read's header is the 6
 * header bytes; its answer is len bytes. */
int pmd_chip_bus_write(struct pmd_chip *chip, uint8_t client, const uint8_t *frame, size_t len);
int pmd_chip_bus_read(struct pmd_chip *chip, uint8_t client, const uint8_t *header, uint8_t *answer,
                      size_t len);

/* The REG word holding a byte offset; past the end of REG a word reads 0 and is not written. */
uint32_t pmd_chip_reg(const struct pmd_chip *chip, uint32_t offset);
void pmd_chip_set_reg(struct pmd_chip *chip, uint32_t offset, uint32_t value);

/* Bytes of a client's space out of band, at any offset: 0, or -1 for an unknown client or a
 * range past the end, which moves nothing. An empty range inside the space is taken and its
 * buffer is not touched, so it may be null. */
size_t pmd_chip_space_size(uint8_t client); /* 0 for an unknown client */
int pmd_chip_memory(const struct pmd_chip *chip, uint8_t client, uint32_t offset, uint8_t *out, size_t len);
int pmd_chip_set_memory(struct pmd_chip *chip, uint8_t client, uint32_t offset, const uint8_t *bytes,
                        size_t len);

/* The chip's reset pin. Entering reset returns the registers to their reset values and lowers
 * the alarm; an alarm raised in reset is lost. */
void pmd_chip_set_in_reset(struct pmd_chip *chip, int in_reset);
int pmd_chip_in_reset(const struct pmd_chip *chip);
/* The PMD's CPU runs: the chip is out of reset and CFG_CPU_RST is 0. */
int pmd_chip_cpu_running(const struct pmd_chip *chip);
/* The PMD's firmware runs: its CPU runs and IRAM holds an image (a byte that is not 0). */
int pmd_chip_firmware_running(const struct pmd_chip *chip);

void pmd_chip_raise_alarm(struct pmd_chip *chip);
int pmd_chip_alarm(const struct pmd_chip *chip);

#ifdef __cplusplus
}
#endif

#endif
