/* SPDX-License-Identifier: GPL-2.0-only */
/* The virtual board's board support as the board-support package's exports: the board calls the
 * driver makes (board parameters, GPIO, external interrupts) answered from the board's profile,
 * and the GPON PHY I2C transport, over the virtual board's hardware (pmd_board_hw.ko, loaded
 * first with its bare bus): three clients on its adapter, its reset line and its alarm line
 * through gpiolib.
 *
 * The contexts the module's entry points run in, and so which locks they may take:
 *
 *   entry point                          context                         locks
 *   board_get_*                          process (the driver's load)     none (the profile)
 *   gpio_set_dir, board_set_gpio_state   process (the driver's load)     pmd_sim_gpio_lock, a
 *                                                                        mutex; the GPIO's own
 *   ext_irq_connect, ext_irq_enable      process: load, unload, the      the alarm line's mutex
 *                                        GPON callback's work item       (alarm_line.h)
 *   the alarm's handler, which calls     hard interrupt (or its thread   none
 *     the driver's                       where interrupts are threaded)
 *   gponPhy_write, gponPhy_read          process only (they sleep)       the I2C core's bus lock
 *   module init and exit                 process                         as the calls they make
 */
#ifndef PMD_KERNEL_LINUX_BOARD_SIM_H
#define PMD_KERNEL_LINUX_BOARD_SIM_H

#define PMD_PROFILE_SETS_board_support(...) __VA_ARGS__
#include "kernel/linux/board_profile_params.h"

#endif
