/* The register database: constant records of the PMD's two register blocks, every register and
 * every field, made from ru_map.def. Records point at each other and are compared by identity:
 * a record reached by its name here and one found by a lookup are the same object.
 *
 * Names: {block}_BLOCK, {block}_REGS, {block}_{register}_REG, {block}_{register}_FIELDS,
 * {block}_{register}_{field}_FIELD, and RU_ALL_BLOCKS, which ends in a null entry. A register's
 * address, its block's addr plus its offset, is also its offset in the REG client space. */
#ifndef PMD_ACCESS_RU_DATABASE_H
#define PMD_ACCESS_RU_DATABASE_H

#include "../platform/kernel_types.h"

typedef struct ru_field_rec {
    const char *name;
    uint32_t mask;  /* ((1 << width) - 1) << shift */
    uint32_t aux;   /* 0 in every record; read by nothing */
    uint32_t width; /* 1 to 32 */
    uint32_t shift; /* position of the least significant bit */
} ru_field_rec;

typedef struct ru_reg_rec {
    const char *name;   /* without the block's name */
    uint32_t offset;    /* from the block's addr; 4 x the position in the block's regs */
    uint32_t index;     /* 0 to RU_REG_COUNT - 1 over the whole database, each exactly once */
    uint32_t field_count;
    const ru_field_rec *const *fields; /* most significant first; they cover all 32 bits once */
} ru_reg_rec;

typedef struct ru_block_rec {
    const char *name;
    uint32_t addr;
    uint32_t reg_count;
    const ru_reg_rec *const *regs; /* ascending offset */
} ru_block_rec;

enum {
    RU_BLOCK_COUNT = 0
#define RU_BLOCK_BEGIN(block, base) +1
#include "ru_map_each.h"
};

enum {
    RU_REG_COUNT = 0
#define RU_REG_BEGIN(block, reg, offset, index) +1
#include "ru_map_each.h"
};

enum {
    RU_FIELD_COUNT = 0
#define RU_FIELD(block, reg, field, msb, lsb) +1
#include "ru_map_each.h"
};

PMD_C_BEGIN
#define RU_BLOCK_BEGIN(block, base)                                                                \
    extern const ru_block_rec block##_BLOCK;                                                       \
    extern const ru_reg_rec *const block##_REGS[];
#define RU_REG_BEGIN(block, reg, offset, index)                                                    \
    extern const ru_reg_rec block##_##reg##_REG;                                                   \
    extern const ru_field_rec *const block##_##reg##_FIELDS[];
#define RU_FIELD(block, reg, field, msb, lsb) extern const ru_field_rec block##_##reg##_##field##_FIELD;
#include "ru_map_each.h"

/* RU_BLOCK_COUNT blocks, then a null entry. */
extern const ru_block_rec *const RU_ALL_BLOCKS[];
PMD_C_END

#endif
