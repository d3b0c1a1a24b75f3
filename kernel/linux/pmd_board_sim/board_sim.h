/* The virtual ONT board as a kernel module: the board-support calls, the GPON stack, data-path and
 * log facility stand-ins the driver needs loaded first, and an I2C adapter registered with the
 * kernel's I2C core whose transfers the PMD chip model serves. The driver's transport goes
 * through the I2C core to a client on that adapter; on a real board only this module changes. */
#ifndef PMD_KERNEL_LINUX_BOARD_SIM_H
#define PMD_KERNEL_LINUX_BOARD_SIM_H

#include <linux/module.h>
#include <linux/types.h>

#include "driver/platform/board_support.h"

/* The PMD answers each of its address spaces at its own 7-bit I2C address: client id c at
 * PMD_BOARD_I2C_ADDR + c. */
#define PMD_BOARD_I2C_ADDR 0x70
#define PMD_BOARD_I2C_CLIENTS 3

/* The board profile, as module parameters. */
struct pmd_board_profile {
	int optics_type;     /* -1: the query fails */
	unsigned int gpon_board_type;
	int alarm_irq;       /* -1: the board has no alarm interrupt */
	int reset_gpio;      /* -1: the board has no PMD reset line */
	/* The PMD's side of the board, as struct pmd_chip_settings takes it. */
	unsigned int refclk_result;    /* the reference-clock monitor's result, 0 to 127 */
	unsigned int pll_lock_after;   /* the PLL status poll that first reads locked, 0: never */
	unsigned int corrupt_readback; /* the IRAM read that comes back with a bit flipped, 0: none */
	unsigned int mailbox_stale;    /* egress reads that still find the word before each answer */
	unsigned int mailbox_seq_lag;  /* answers with the seq before their own */
	char *mailbox_error;           /* "CODE@WORD": that data word's answer has status 1, CODE */
	bool mailbox_silent;           /* the firmware never answers */
};
extern struct pmd_board_profile pmd_board;

/* The chip: its bus side for the adapter, and the pins the board wires. */
int pmd_board_chip_init(void);
void pmd_board_chip_exit(void);
int pmd_board_chip_write(u8 client, const u8 *frame, size_t len);
int pmd_board_chip_read(u8 client, const u8 *header, u8 *answer, size_t len);
void pmd_board_chip_reset_line(int in_reset);
void pmd_board_chip_raise_alarm(void);
int pmd_board_chip_alarm(void);
int pmd_board_chip_cpu_running(void);
int pmd_board_chip_firmware_running(void);
void pmd_board_chip_frames(u64 *seen, u64 *digest);

/* The I2C adapter and the transport's clients on it. */
int pmd_board_i2c_init(void);
void pmd_board_i2c_exit(void);
u64 pmd_board_transfers(void);

/* External interrupt lines: level-sensitive, delivered in hard interrupt context, masked at each
 * delivery until ext_irq_enable turns the line on again. */
void pmd_board_irq_set_level(int irq, bool asserted);
u64 pmd_board_irq_deliveries(int irq);
void pmd_board_irq_withdraw(struct module *mod);

void pmd_board_gpon_withdraw(struct module *mod);
u64 pmd_board_gpon_callback_runs(void);
void pmd_board_gpon_exit(void);

void pmd_board_log_init(void);
void pmd_board_log_set_level(u32 id, int level);
int pmd_board_log_level(u32 id);

#endif
