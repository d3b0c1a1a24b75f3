/* SPDX-License-Identifier: GPL-2.0-only */
/* How the virtual board is wired, as the modules on it and its device tree know it: the PMD's
 * I2C addresses on the board's adapter, the GPIO controller's lines, and the names by which the
 * kernel finds each. (kernel/linux/kernels/pmd-board.dtsi writes the same facts as nodes.)
 */
#ifndef PMD_KERNEL_LINUX_BOARD_WIRING_H
#define PMD_KERNEL_LINUX_BOARD_WIRING_H

/* The PMD answers each of its address spaces at its own 7-bit address: client id c at
 * PMD_BOARD_I2C_ADDR + c.
 */
#define PMD_BOARD_I2C_ADDR 0x70
#define PMD_BOARD_I2C_CLIENTS 3

/* The adapter's name, and the GPIO controller's label (a software node that refers to its lines
 * is named so too).
 */
#define PMD_BOARD_I2C_NAME "pmd-board"
#define PMD_BOARD_GPIO_LABEL "pmd-board-gpio"

/* The controller's lines: the PMD's reset input, RSTN (low holds the PMD in reset; low at power
 * on), and its alarm output, high while an alarm is pending, which is also the controller's
 * interrupt of the same number (level-high).
 */
enum pmd_board_line {
	PMD_BOARD_LINE_RSTN,
	PMD_BOARD_LINE_ALARM,
	PMD_BOARD_LINES
};

/* The device-tree nodes of the controller and of the adapter, and the platform devices of the
 * same names a board without a device tree gets instead.
 */
#define PMD_BOARD_GPIO_COMPATIBLE "pmdproj,virtual-board-gpio"
#define PMD_BOARD_I2C_COMPATIBLE "pmdproj,virtual-board-i2c"

#endif
