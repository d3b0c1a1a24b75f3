/* laser_dev ioctl interface, shared by the driver and user programs (C and C++).
 *
 * Every command is type 'O'. The numbers are fixed values; they follow the MIPS ioctl encoding
 * (bits 31..29 direction: 1 none, 2 read, 4 write, 6 both; bits 28..16 size; bits 15..8 type;
 * bits 7..0 number), but the driver compares the whole value, and the direction and size bits
 * are labels only: what moves is stated beside each command. */
#ifndef PMD_CONTROL_PMD_IOCTL_H
#define PMD_CONTROL_PMD_IOCTL_H

#ifdef __KERNEL__
#include <linux/types.h>
#else
#include <stdint.h>
#endif

/* The control device: a character device of this major, minors 0 to 255 alike. */
#define PMD_DEV_MAJOR 239
#define PMD_DEV_NAME "laser_dev"

#define PMD_IOCTL_MAGIC 0x4F
/* Command numbers run from 0 to PMD_IOCTL_COUNT - 1, the low byte of each value: as many as
 * PMD_IOCTL_EACH below lists. */
#define PMD_IOCTL_COUNT (0 PMD_IOCTL_EACH(PMD_IOCTL_COUNT_ONE))
#define PMD_IOCTL_COUNT_ONE(name) +1
#define PMD_IOCTL_NR(cmd) ((cmd) & 0xFFu)
/* At most this many data bytes move per request; a larger len is used as this. */
#define PMD_IOCTL_DATA_MAX 300

#define PMD_IOCTL_NOP_0 0x40044F00u               /* nothing moves */
#define PMD_IOCTL_NOP_1 0xC0084F01u               /* nothing moves */
#define PMD_IOCTL_NOP_2 0xC0084F02u               /* nothing moves */
#define PMD_IOCTL_INIT_TX_POWER 0x20004F03u       /* nothing moves */
#define PMD_IOCTL_INIT_RX_POWER 0x80044F04u       /* arg handed to the optics hook */
#define PMD_IOCTL_GET_RX_OPTICAL_PWR 0x40024F05u  /* 32-bit word to arg */
#define PMD_IOCTL_GET_TX_OPTICAL_PWR 0x40024F06u  /* 32-bit word to arg */
#define PMD_IOCTL_GET_INIT_PARAMS 0xC0064F07u     /* arg handed to the optics hook */
#define PMD_IOCTL_GET_LASER_TEMP 0x40024F08u      /* 32-bit word to arg */
#define PMD_IOCTL_NOP_9 0x40024F09u               /* nothing moves */
#define PMD_IOCTL_NOP_10 0x40024F0Au              /* nothing moves */
#define PMD_IOCTL_I2C_WRITE 0x800C4F0Bu           /* record from arg, len bytes from buf */
#define PMD_IOCTL_I2C_READ 0x400C4F0Cu            /* record from arg, len bytes to buf */
#define PMD_IOCTL_FILE_WRITE 0x800C4F0Du          /* record from arg, len bytes from buf */
#define PMD_IOCTL_FILE_READ 0x400C4F0Eu           /* record from arg, len bytes to buf */
#define PMD_IOCTL_SW_DOWNLOAD 0x80024F0Fu         /* nothing moves */
#define PMD_IOCTL_FILE_REG_WRITE 0x800C4F10u      /* record from arg, 4 bytes from buf */
#define PMD_IOCTL_FILE_REG_READ 0x400C4F11u       /* record from arg, 4 bytes to buf */
#define PMD_IOCTL_SET_MSG 0x800C4F12u             /* record from arg, len bytes from buf */
#define PMD_IOCTL_GET_MSG 0x400C4F13u             /* record from arg, len bytes to buf */

/* Every command, in number order: PMD_IOCTL_EACH(X) is X(name) for each, so that a table of every
 * command can be made from this list and checked whole (a row for each, in order). */
#define PMD_IOCTL_EACH(X)           \
    X(PMD_IOCTL_NOP_0)              \
    X(PMD_IOCTL_NOP_1)              \
    X(PMD_IOCTL_NOP_2)              \
    X(PMD_IOCTL_INIT_TX_POWER)      \
    X(PMD_IOCTL_INIT_RX_POWER)      \
    X(PMD_IOCTL_GET_RX_OPTICAL_PWR) \
    X(PMD_IOCTL_GET_TX_OPTICAL_PWR) \
    X(PMD_IOCTL_GET_INIT_PARAMS)    \
    X(PMD_IOCTL_GET_LASER_TEMP)     \
    X(PMD_IOCTL_NOP_9)              \
    X(PMD_IOCTL_NOP_10)             \
    X(PMD_IOCTL_I2C_WRITE)          \
    X(PMD_IOCTL_I2C_READ)           \
    X(PMD_IOCTL_FILE_WRITE)         \
    X(PMD_IOCTL_FILE_READ)          \
    X(PMD_IOCTL_SW_DOWNLOAD)        \
    X(PMD_IOCTL_FILE_REG_WRITE)     \
    X(PMD_IOCTL_FILE_REG_READ)      \
    X(PMD_IOCTL_SET_MSG)            \
    X(PMD_IOCTL_GET_MSG)

/* The user-space address of the data bytes: a plain pointer where pointers are 32 bits, as on
 * the target; a 32-bit user address on a host with wider pointers, where a program must keep
 * every buffer it hands the driver below 4 GiB (pmdctl maps its record and data there, on x86-64
 * with MAP_32BIT). */
#if UINTPTR_MAX == 0xFFFFFFFFu
typedef void *pmd_ioctl_uaddr;
#else
typedef uint32_t pmd_ioctl_uaddr;
#endif

/* The argument record, 12 bytes in the machine's byte order. The driver reads it and never
 * writes it back. */
typedef struct pmd_ioctl_rec {
    uint8_t client;   /* I2C: PMD client (0 REG, 1 IRAM, 2 DRAM); files: 0 register file, 1 firmware */
    uint8_t pad0;
    uint16_t offset;  /* I2C: byte offset; messages: message id; register file: register address */
    uint16_t len;     /* data bytes; above PMD_IOCTL_DATA_MAX counts as PMD_IOCTL_DATA_MAX */
    uint16_t pad1;
    pmd_ioctl_uaddr buf;
} pmd_ioctl_rec;

#ifdef __cplusplus
static_assert(sizeof(pmd_ioctl_rec) == 12, "pmd_ioctl_rec is 12 bytes");
#else
_Static_assert(sizeof(pmd_ioctl_rec) == 12, "pmd_ioctl_rec is 12 bytes");
#endif

#endif
