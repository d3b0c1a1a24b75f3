/* SPDX-License-Identifier: GPL-2.0-only */
/* The virtual ONT board's hardware as a kernel module: the PMD chip model behind an I2C adapter
 * registered with the kernel's I2C core, and a GPIO controller, with an interrupt controller of
 * its own, whose lines are the PMD's reset input and alarm output. What runs on it is chosen when
 * it loads (pmd_node): the board-support exports of pmd_board_sim.ko over the bare bus, or the
 * PMD described as a device, through a firmware node, for the board support of the Linux device
 * model (pmd_bsp.ko) to bind.
 *
 * The contexts the board's entry points run in, and so which locks they may take:
 *
 *   entry point                          context                         locks
 *   the adapter's master_xfer            process (i2c_transfer, i2c-dev) the chip's mutex; a
 *                                                                        held acknowledge waits
 *                                                                        under the bus lock
 *   the GPIO controller's get, set,      process (gpiod_*_cansleep:      the chip's mutex (the
 *     direction calls                    can_sleep is set)               reset input),
 *                                                                        pmd_gpio_lock
 *   the interrupt chip's mask, unmask,   any, under the interrupt's own  pmd_gpio_lock, raw
 *     set_type                           descriptor lock
 *   the alarm pin's change               process (the chip model, under  pmd_gpio_lock, raw
 *                                        its mutex)
 *   the alarm's delivery                 hard interrupt (irq_work,       pmd_gpio_lock, raw, then
 *                                        IRQ_WORK_INIT_HARD)             the interrupt's flow
 *   probe and remove of the controller   process (module load, unload)   as the calls they make
 *     and of the adapter
 *   debugfs files                        process                         as the calls they make
 *
 * A raw spinlock stays a spinning lock on PREEMPT_RT, where a spinlock sleeps: every lock that
 * hard interrupt context takes is one.
 */
#ifndef PMD_KERNEL_LINUX_BOARD_HW_H
#define PMD_KERNEL_LINUX_BOARD_HW_H

#include <linux/types.h>

#include "kernel/linux/virtual_board/pmd_board_hw/board_wiring.h"

#define PMD_PROFILE_SETS_chip(...) __VA_ARGS__
#include "kernel/linux/board_profile_params.h"

struct i2c_adapter;
struct irq_domain;
struct platform_device;

/* Whether the PMD is described as a device on the bus (the pmd_node parameter). */
extern bool pmd_board_pmd_node;

/* The chip: its bus side for the adapter, and its pins. The reset input starts low (in reset). */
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

/* The GPIO and interrupt controller. */
int pmd_board_gpio_probe(struct platform_device *pdev);
void pmd_board_gpio_remove(struct platform_device *pdev);
void pmd_board_gpio_alarm(bool asserted);
u64 pmd_board_gpio_deliveries(void);
/* The controller's interrupt of a line, mapped (0 when there is no controller). */
unsigned int pmd_board_gpio_irq(enum pmd_board_line line);

/* The adapter; with pmd_node, the PMD on it. */
int pmd_board_i2c_probe(struct platform_device *pdev);
void pmd_board_i2c_remove(struct platform_device *pdev);
/* The hold on the alarm's acknowledge (i2c_bus.c): on arms it for the next acknowledge, off
 * releases one held or disarms; the state is one of these.
 */
enum pmd_ack_hold_state { PMD_ACK_HOLD_OFF, PMD_ACK_HOLD_ARMED, PMD_ACK_HOLD_HELD };
int pmd_board_i2c_ack_hold(void);
void pmd_board_i2c_set_ack_hold(bool on);

/* The PMD's client from a firmware node of the board's own making, where no device tree gives
 * one: a software node (and on kernels that resolve no GPIO through one, a GPIO lookup table).
 */
int pmd_board_node_gpio_init(struct platform_device *gpio);
void pmd_board_node_gpio_exit(void);
int pmd_board_node_add(struct i2c_adapter *adapter);
void pmd_board_node_remove(void);
/* The software node of the GPIO controller, or NULL where the kernel needs none. */
const struct software_node *pmd_board_node_gpio_swnode(void);

#endif
