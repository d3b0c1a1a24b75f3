/* A field's place in its register word. The block and register records are taken only so that
 * every field operation has the same arguments. */
#include "ru_access.h"

uint32_t ru_field_set(const ru_block_rec *block, const ru_reg_rec *reg, const ru_field_rec *field,
                      uint32_t reg_value, uint32_t field_value)
{
    (void)block;
    (void)reg;
    return (reg_value & ~field->mask) | (field_value << field->shift);
}

uint32_t ru_field_get(const ru_block_rec *block, const ru_reg_rec *reg, const ru_field_rec *field,
                      uint32_t reg_value)
{
    (void)block;
    (void)reg;
    return (reg_value & field->mask) >> field->shift;
}
