/* The access log's rules, ring and immediate flag. They are plain zero-initialised data with C
 * linkage, so that they are in place before the driver's init runs and a tool can set rules
 * then, as module parameters would. */
#include "ru_log.h"

#include "../platform/kernel_log.h"
#include "ru_access.h"

static_assert((RU_LOG_SIZE & (RU_LOG_SIZE - 1)) == 0 && RU_LOG_SIZE == 0x10000u,
              "the ring's indices are 16-bit values that wrap with a mask");
static_assert(sizeof(void *) != 4 || sizeof(ru_log_entry) == 16,
              "an entry is four words on the 32-bit target, the ring one mebibyte");

ru_reg_rule ru_reg_rules[RU_REG_COUNT];
ru_log_ring ru_reg_log;
uint8_t ru_logging_immediate;

static uint32_t ru_log_next(uint32_t index)
{
    return (index + 1) & (RU_LOG_SIZE - 1);
}

static bool ru_rule_matches(const ru_reg_rule *rule, uint32_t value)
{
    const uint32_t masked = value & rule->mask;

    switch (rule->op) {
    case RU_RULE_OP_EQ:
        return masked == rule->value;
    case RU_RULE_OP_NE:
        return masked != rule->value;
    case RU_RULE_OP_GT:
        return masked > rule->value;
    case RU_RULE_OP_LT:
        return masked < rule->value;
    default:
        return false;
    }
}

void ru_reg_rule_set(const ru_block_rec *block, const ru_reg_rec *reg, uint32_t flags, uint32_t op,
                     uint32_t mask, uint32_t value)
{
    (void)block;
    ru_reg_rule *rule = &ru_reg_rules[reg->index];
    rule->flags = flags;
    rule->op = op;
    rule->mask = mask;
    rule->value = value;
}

void ru_block_rule_set(const ru_block_rec *block, uint32_t flags, uint32_t op, uint32_t mask,
                       uint32_t value)
{
    for (uint32_t i = 0; i < block->reg_count; i++)
        ru_reg_rule_set(block, block->regs[i], flags, op, mask, value);
}

void ru_log_register(uint32_t type, const ru_block_rec *block, const ru_reg_rec *reg, uint32_t value)
{
    const ru_reg_rule *rule = &ru_reg_rules[reg->index];

    if ((rule->flags & RU_RULE_FLAG_LOG) == 0 || !ru_rule_matches(rule, value))
        return;

    ru_log_entry *entry = &ru_reg_log.entries[ru_reg_log.write_index];
    entry->type = type;
    entry->block = block;
    entry->reg = reg;
    entry->value = value;
    ru_reg_log.write_index = ru_log_next(ru_reg_log.write_index);
    /* Full: the oldest entry makes room rather than the new one being refused. */
    if (ru_reg_log.write_index == ru_reg_log.read_index)
        ru_reg_log.read_index = ru_log_next(ru_reg_log.read_index);

    if (ru_logging_immediate != 0)
        ru_log_dump();
}

int ru_log_dump(void)
{
    int count = 0;

    while (ru_reg_log.read_index != ru_reg_log.write_index) {
        const ru_log_entry *entry = &ru_reg_log.entries[ru_reg_log.read_index];
        /* No line end: the label and the register line are one line of the kernel log. */
        printk(entry->type == RU_LOG_READ ? "READ " : "WRITE ");
        ru_reg_print(entry->block, entry->reg, entry->value);
        count++;
        ru_reg_log.read_index = ru_log_next(ru_reg_log.read_index);
    }
    return count;
}

void ru_immediate_log_enable(int enable)
{
    ru_logging_immediate = (uint8_t)enable;
}
