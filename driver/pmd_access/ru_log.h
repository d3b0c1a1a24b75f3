/* The register access log: every register read and write reports itself here, and a rule per
 * register decides whether it is kept. Kept accesses go into a fixed ring of RU_LOG_SIZE slots
 * that drops its oldest entry rather than refuse one, and are printed by ru_log_dump, or at
 * once in immediate mode, as a "READ " or "WRITE " label followed by the decoded register.
 *
 * Everything starts off: no rule set, the ring empty, immediate mode off. The driver itself
 * sets no rule and never dumps; these are for inspecting PMD register traffic, and the rules
 * may be set before the driver's init runs. Nothing here takes a lock: register accesses, and
 * so appends, happen on one thread at a time, and a caller on any other thread serialises
 * itself with them. */
#ifndef PMD_ACCESS_RU_LOG_H
#define PMD_ACCESS_RU_LOG_H

#include "ru_database.h"

#define RU_RULE_FLAG_LOG 2u /* the only flag bit that means anything */

/* How the masked register value is compared with the rule's value, unsigned. Any other op
 * matches nothing. */
#define RU_RULE_OP_EQ 0u
#define RU_RULE_OP_NE 1u
#define RU_RULE_OP_GT 2u
#define RU_RULE_OP_LT 3u

#define RU_LOG_READ 1u
#define RU_LOG_WRITE 2u

/* A power of two, so that the 16-bit indices wrap with a mask. */
#define RU_LOG_SIZE 65536u

typedef struct ru_reg_rule {
    uint32_t flags;
    uint32_t op;
    uint32_t mask;  /* bits of the register value that take part */
    uint32_t value; /* compared with the masked register value */
} ru_reg_rule;

typedef struct ru_log_entry {
    uint32_t type; /* RU_LOG_READ, or anything else for a write */
    const ru_block_rec *block;
    const ru_reg_rec *reg;
    uint32_t value; /* the whole register value, not the masked one */
} ru_log_entry;

/* Empty when the indices are equal; one slot always stays free, so it holds RU_LOG_SIZE - 1. */
typedef struct ru_log_ring {
    uint32_t read_index;  /* the oldest entry not yet dumped, 0 to RU_LOG_SIZE - 1 */
    uint32_t write_index; /* the slot the next entry goes into */
    ru_log_entry entries[RU_LOG_SIZE];
} ru_log_ring;

PMD_C_BEGIN
/* Indexed by each register's index. Zero at load: every rule off. */
extern ru_reg_rule ru_reg_rules[RU_REG_COUNT];
extern ru_log_ring ru_reg_log;
/* Non-zero: every kept access dumps the ring at once. */
extern uint8_t ru_logging_immediate;

/* Overwrite the whole rule of one register (the block is not used), or of every register of a
 * block. */
void ru_reg_rule_set(const ru_block_rec *block, const ru_reg_rec *reg, uint32_t flags, uint32_t op,
                     uint32_t mask, uint32_t value);
void ru_block_rule_set(const ru_block_rec *block, uint32_t flags, uint32_t op, uint32_t mask,
                       uint32_t value);
/* Constant time, allocation-free, never fails. */
void ru_log_register(uint32_t type, const ru_block_rec *block, const ru_reg_rec *reg, uint32_t value);
/* Prints and removes every entry, oldest first; the number printed. */
int ru_log_dump(void);
/* Keeps the low byte of enable: 0 off, anything else on. Entries already in the ring are
 * printed with the next kept access. */
void ru_immediate_log_enable(int enable);
PMD_C_END

#endif
