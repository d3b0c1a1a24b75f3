/* Finding records by name and by address. The map is small enough for linear scans, and scanning
 * in table order is what makes the first match, and the earlier block on equal bases, win. */
#include "ru_access.h"

#include "../platform/c_library.h"

const ru_block_rec *ru_block_name_find(const char *name)
{
    for (const ru_block_rec *const *block = RU_ALL_BLOCKS; *block != NULL; block++) {
        if (strcmp((*block)->name, name) == 0)
            return *block;
    }
    return NULL;
}

const ru_reg_rec *ru_reg_name_find(const ru_block_rec *block, const char *name)
{
    for (uint32_t i = 0; i < block->reg_count; i++) {
        if (strcmp(block->regs[i]->name, name) == 0)
            return block->regs[i];
    }
    return NULL;
}

const ru_field_rec *ru_field_name_find(const ru_reg_rec *reg, const char *name)
{
    for (uint32_t i = 0; i < reg->field_count; i++) {
        if (strcmp(reg->fields[i]->name, name) == 0)
            return reg->fields[i];
    }
    return NULL;
}

int ru_block_addr_find(uint32_t addr, const ru_block_rec **block)
{
    const ru_block_rec *found = NULL;

    for (const ru_block_rec *const *candidate = RU_ALL_BLOCKS; *candidate != NULL; candidate++) {
        if ((*candidate)->addr <= addr && (found == NULL || (*candidate)->addr > found->addr))
            found = *candidate;
    }
    *block = found;
    return found != NULL ? 0 : -1;
}

int ru_reg_addr_find(uint32_t addr, const ru_block_rec **block, const ru_reg_rec **reg)
{
    if (ru_block_addr_find(addr, block) != 0)
        return -1;

    const uint32_t offset = addr - (*block)->addr;
    for (uint32_t i = 0; i < (*block)->reg_count; i++) {
        if ((*block)->regs[i]->offset == offset) {
            *reg = (*block)->regs[i];
            return 0;
        }
    }
    return -1;
}
