/* SPDX-License-Identifier: GPL-2.0-only */
/* pmd_bsp.ko, the PMD's board support on the Linux device model: an i2c_driver that binds the PMD
 * from its firmware node (a device-tree node, ACPI through PRP0001, a software node, or a board
 * file or sysfs new_device by its I2C name) and answers the driver's board calls from what it
 * bound. It serves one PMD, as the driver has one laser_dev.
 *
 *   board_get_gpon_optics_type   the node's pmdproj,optics-type, 2 when it has none
 *   board_get_pmd_alarm_irq      the client's interrupt (interrupts, interrupts-extended), by its
 *                                Linux number; fails when the node gives none
 *   board_get_pmd_reset_gpio     reset-gpios, as an opaque value (PMD_BSP_RESET_VALUE); fails
 *                                when the node gives none
 *   gpio_set_dir                 that value's low 8 bits: output, the line is one already
 *   board_set_gpio_state         that value: the line's logical state (1 holds the PMD in reset),
 *                                its polarity the node's
 *   ext_irq_connect, ext_irq_enable   the client's interrupt (alarm_line.h)
 *   gponPhy_write, gponPhy_read  the bound client for REG, i2c_new_ancillary_device for IRAM and
 *                                DRAM: the addresses of reg named by reg-names, or REG's plus 1
 *                                and plus 2
 * While no PMD is bound every call fails, so the driver refuses to load with its own line.
 *
 * Once a PMD is bound, a work item asks for pmd_dev (request_module), never the probe itself:
 * modprobe pmd_dev waits for this module's init to end, which a probe inside it would hold up.
 *
 * The contexts its entry points run in, and so which locks they may take:
 *
 *   entry point                          context                         locks
 *   probe, remove                        process (module load, bind,     pmd_bsp_bound for writing
 *                                        unbind, the adapter's removal)
 *   the board calls, gponPhy_*           process (the driver's load,     pmd_bsp_bound for reading;
 *                                        its requests, its GPON callback) the I2C core's bus lock
 *   ext_irq_connect, ext_irq_enable      process                         the alarm line's mutex
 *   the alarm's handler                  hard interrupt, or its thread   none
 *   the load work item                   process (system workqueue)      none
 */
#ifndef PMD_KERNEL_LINUX_PMD_BSP_H
#define PMD_KERNEL_LINUX_PMD_BSP_H

/* The reset line's value for the driver: opaque, its low 8 bits the "GPIO number". */
#define PMD_BSP_RESET_VALUE 0x0001

#endif
