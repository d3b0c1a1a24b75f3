/* Register and field access over the register database: lookups by name and by address,
 * decoded printing, field arithmetic, and whole-register and single-field reads and writes on
 * the PMD.
 *
 * On the wire a register read or write is one 4-byte transfer to the REG client at the
 * register's address (block addr + register offset), the value most significant byte first.
 * The read and write operations pass the transfer's status on unchanged (0, or non-zero) and
 * add no log line of their own. Every successful read and every write attempt is reported to
 * the access log (ru_log.h); nothing is retried.
 *
 * Lookups return the database's own records, never copies, so callers compare them by
 * identity. Names compare byte for byte: case-sensitive, whole names only, register names
 * without their block's name. */
#ifndef PMD_ACCESS_RU_ACCESS_H
#define PMD_ACCESS_RU_ACCESS_H

#include "ru_database.h"

/* A decoded register as the kernel log shows it: the register line (block, register, value),
 * then a line per field, most significant first (field, msb, lsb, field value). Tools that
 * print decoded registers elsewhere use the same two lines. */
#define RU_REG_LINE_FORMAT "%s.%s: 0X%08X\n"
#define RU_FIELD_LINE_FORMAT "    %s[%d:%d]: 0x%X\n"

PMD_C_BEGIN
/* Null when nothing has that name. */
const ru_block_rec *ru_block_name_find(const char *name);
const ru_reg_rec *ru_reg_name_find(const ru_block_rec *block, const char *name);
const ru_field_rec *ru_field_name_find(const ru_reg_rec *reg, const char *name);

/* The block an address falls in is the one with the greatest addr at or below it; blocks have
 * no upper bound here. *block is written in every case, null when the address lies below every
 * block. 0, or -1 without a block. */
int ru_block_addr_find(uint32_t addr, const ru_block_rec **block);
/* As ru_block_addr_find for *block; then the register at exactly that address. -1 when there is
 * no block or no register there, and *reg is then left as it was. */
int ru_reg_addr_find(uint32_t addr, const ru_block_rec **block, const ru_reg_rec **reg);

/* Plain printk lines at the default level, written whatever the log facility says. */
int ru_reg_print(const ru_block_rec *block, const ru_reg_rec *reg, uint32_t value); /* 0 */
int ru_reg_addr_print(uint32_t addr, uint32_t value);                            /* 0 or -1 */
int ru_reg_name_print(const char *block_name, const char *reg_name, uint32_t value); /* 0 or -1 */

/* Only the field record is used. The field value is not clipped to the field's width: callers
 * pass values that fit. */
uint32_t ru_field_set(const ru_block_rec *block, const ru_reg_rec *reg, const ru_field_rec *field,
                      uint32_t reg_value, uint32_t field_value);
uint32_t ru_field_get(const ru_block_rec *block, const ru_reg_rec *reg, const ru_field_rec *field,
                      uint32_t reg_value);

/* *value is written only when the read succeeded. */
int ru_reg_read(const ru_block_rec *block, const ru_reg_rec *reg, uint32_t *value);
int ru_reg_write(const ru_block_rec *block, const ru_reg_rec *reg, uint32_t value);
/* 0 when the register cannot be read: no status, a failed read counts as a field holding 0. */
uint32_t ru_field_read(const ru_block_rec *block, const ru_reg_rec *reg, const ru_field_rec *field);
/* Read-modify-write of the register; nothing is written when the read fails, whose status is
 * then the result. The register's other fields are written back as they were read. */
int ru_field_write(const ru_block_rec *block, const ru_reg_rec *reg, const ru_field_rec *field,
                   uint32_t field_value);
PMD_C_END

#endif
