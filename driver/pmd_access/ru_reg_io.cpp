/* Register and field reads and writes on the PMD: one 4-byte REG transfer per register access,
 * the value most significant byte first, each access reported to the access log. */
#include "ru_access.h"

#include "pmd_i2c.h"
#include "pmd_wire.h"
#include "ru_log.h"

/* The database checks that every register address fits the transport's 16-bit offset. */
static uint16_t ru_reg_address(const ru_block_rec *block, const ru_reg_rec *reg)
{
    return (uint16_t)(block->addr + reg->offset);
}

int ru_reg_read(const ru_block_rec *block, const ru_reg_rec *reg, uint32_t *value)
{
    uint8_t wire[4];
    const int rc = pmd_dev_i2c_op(PMD_I2C_CLIENT_REG, ru_reg_address(block, reg), wire, sizeof wire, 1);

    /* A failed read leaves the transport's buffer in wire, which is no register content. */
    if (rc != 0)
        return rc;
    *value = pmd_wire_get_be32(wire);
    ru_log_register(RU_LOG_READ, block, reg, *value);
    return 0;
}

int ru_reg_write(const ru_block_rec *block, const ru_reg_rec *reg, uint32_t value)
{
    uint8_t wire[4];

    /* Logged before the transfer, so that an attempt that fails on the bus is on record too. */
    ru_log_register(RU_LOG_WRITE, block, reg, value);
    pmd_wire_put_be32(wire, value);
    return pmd_dev_i2c_op(PMD_I2C_CLIENT_REG, ru_reg_address(block, reg), wire, sizeof wire, 0);
}

uint32_t ru_field_read(const ru_block_rec *block, const ru_reg_rec *reg, const ru_field_rec *field)
{
    uint32_t value;

    if (ru_reg_read(block, reg, &value) != 0)
        return 0;
    return ru_field_get(block, reg, field, value);
}

int ru_field_write(const ru_block_rec *block, const ru_reg_rec *reg, const ru_field_rec *field,
                   uint32_t field_value)
{
    uint32_t value;
    const int rc = ru_reg_read(block, reg, &value);

    if (rc != 0)
        return rc;
    return ru_reg_write(block, reg, ru_field_set(block, reg, field, value, field_value));
}
