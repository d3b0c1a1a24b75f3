/* Decoded register dumps. They are for a person inspecting the PMD, so they go to the kernel log
 * as plain lines at the default level whatever the log facility is set to. */
#include "ru_access.h"

#include "../platform/kernel_log.h"

int ru_reg_print(const ru_block_rec *block, const ru_reg_rec *reg, uint32_t value)
{
    printk(RU_REG_LINE_FORMAT, block->name, reg->name, (unsigned int)value);
    for (uint32_t i = 0; i < reg->field_count; i++) {
        const ru_field_rec *field = reg->fields[i];
        printk(RU_FIELD_LINE_FORMAT, field->name, (int)(field->shift + field->width - 1),
               (int)field->shift, (unsigned int)ru_field_get(block, reg, field, value));
    }
    return 0;
}

int ru_reg_addr_print(uint32_t addr, uint32_t value)
{
    const ru_block_rec *block;
    const ru_reg_rec *reg;
    const int rc = ru_reg_addr_find(addr, &block, &reg);

    if (rc != 0)
        return rc;
    ru_reg_print(block, reg, value);
    return 0;
}

int ru_reg_name_print(const char *block_name, const char *reg_name, uint32_t value)
{
    const ru_block_rec *block = ru_block_name_find(block_name);
    if (block == NULL)
        return -1;
    const ru_reg_rec *reg = ru_reg_name_find(block, reg_name);
    if (reg == NULL)
        return -1;
    return ru_reg_print(block, reg, value);
}
