/* SPDX-License-Identifier: GPL-2.0-only */
/* The virtual ONT board as a kernel module: the board-support calls, the GPON stack, data-path and
 * log facility stand-ins the driver needs loaded first, and an I2C adapter registered with the
 * kernel's I2C core whose transfers the PMD chip model serves. The driver's transport goes
 * through the I2C core to a client on that adapter; on a real board only this module changes.
 *
 * The contexts the board's entry points run in, and so which locks they may take:
 *
 *   entry point                          context                         locks
 *   board_get_*, gpio_set_dir,           process (the driver's load)     pmd_gpio_lock, a spinlock
 *     board_set_gpio_state                                               (then the chip's mutex)
 *   tolva_system_get, mirex_*            process (the driver's load)     pmd_datapath_lock, a
 *                                                                        spinlock
 *   p_handle_assign_pmd_callback         process (the driver's load)     pmd_gpon_lock, raw
 *   ext_irq_connect, ext_irq_enable      process: load, unload, the      pmd_irq_lock, raw
 *                                        GPON callback's work item
 *   gponPhy_write, gponPhy_read          process only (they sleep: the   the I2C core's bus lock,
 *                                        I2C core, the chip's mutex)     the chip's mutex
 *   vornLog_logIsEnabled                 any: every driver log line      none (atomics)
 *   the alarm line's delivery, which     hard interrupt (irq_work,       pmd_irq_lock, raw
 *     calls the driver's handler         IRQ_WORK_INIT_HARD)
 *   _pmd_gpon_isr_wrapper                hard interrupt (from the        pmd_gpon_lock, raw; queues
 *                                        driver's handler)               the callback's work item
 *   the GPON callback's work item,       process (system workqueue)      pmd_gpon_lock, raw; the
 *     which calls the driver's callback                                  callback may sleep
 *   the I2C adapter's master_xfer        process (i2c_transfer, i2c-dev) the chip's mutex
 *   debugfs files, the module notifier   process                         as the calls they make
 *
 * A raw spinlock stays a spinning lock on PREEMPT_RT, where a spinlock sleeps: every lock that
 * hard interrupt context takes is one.
 */
#ifndef PMD_KERNEL_LINUX_BOARD_SIM_H
#define PMD_KERNEL_LINUX_BOARD_SIM_H

#include <linux/module.h>
#include <linux/types.h>

#include "driver/platform/board_support.h"

/* The PMD answers each of its address spaces at its own 7-bit I2C address: client id c at
 * PMD_BOARD_I2C_ADDR + c.
 */
#define PMD_BOARD_I2C_ADDR 0x70
#define PMD_BOARD_I2C_CLIENTS 3

/* The board profile, as module parameters: the keys of host/board_profile.def that the kernel
 * board takes, each as the host board's key of the same name, with -1 for none and 0 for off.
 */
#define BOARD_SIM_MEMBER_flag(name) bool name;
#define BOARD_SIM_MEMBER_number(name) unsigned int name;
#define BOARD_SIM_MEMBER_number_or_none(name) int name;
#define BOARD_SIM_MEMBER_count_or_off(name) unsigned int name;
#define BOARD_SIM_MEMBER_code_at_word(name) char *name;
#define BOARD_SIM_KEY_host(kind, name)
#define BOARD_SIM_KEY_host_kernel(kind, name) BOARD_SIM_MEMBER_##kind(name)
struct pmd_board_profile {
#define BOARD_PROFILE_KEY(name, kind, ctype, min, max, deflt, sets, where, expected, help) \
	BOARD_SIM_KEY_##where(kind, name)
#include "host/include/host/board_profile.def"
#undef BOARD_PROFILE_KEY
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

/* External interrupt lines, 0 to PMD_BOARD_IRQS - 1: level-sensitive, delivered in hard
 * interrupt context, masked at each delivery until ext_irq_enable turns the line on again.
 */
#define PMD_BOARD_IRQS 64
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
