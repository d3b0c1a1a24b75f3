/* SPDX-License-Identifier: GPL-2.0-only */
/* The PMD's firmware node, as pmd_bsp.ko reads it and the virtual board writes it
 * (Documentation: kernel/linux/bindings/pmdproj,gpon-pmd.yaml): the names that match it and the
 * properties it has.
 */
#ifndef PMD_KERNEL_LINUX_PMD_BINDING_H
#define PMD_KERNEL_LINUX_PMD_BINDING_H

/* The device-tree (and ACPI PRP0001) compatible, and the I2C device name for board files and
 * sysfs new_device.
 */
#define PMD_BINDING_COMPATIBLE "pmdproj,gpon-pmd"
#define PMD_BINDING_I2C_NAME "gpon-pmd"

/* reg holds one address per client id, in this order, named by reg-names; a client the node
 * names no address for answers at the first address plus its id.
 */
#define PMD_BINDING_REG_NAMES { "reg", "iram", "dram" }

/* The reset line, as reset-gpios. */
#define PMD_BINDING_RESET_GPIO "reset"

/* The optics type the board reports to the driver: a node describes a PMD, so 2 unless it says
 * otherwise.
 */
#define PMD_BINDING_OPTICS_TYPE "pmdproj,optics-type"
#define PMD_BINDING_OPTICS_TYPE_PMD 2

#endif
