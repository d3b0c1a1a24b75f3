/* The one transfer routine to the PMD.
 *
 * On the wire each call is a single frame (pmd_wire.h): a 6-byte header, 07 DIR 00 00 OFF_HI
 * OFF_LO, where DIR is 01 for a read and 00 for a write; a write carries its len payload bytes
 * after the header. A write hands
 * the transport len + 6 bytes and succeeds when all were written; a read hands it the header
 * with room for len bytes and succeeds when len bytes came back. Payload bytes move unchanged:
 * 32-bit quantities travel most significant byte first.
 *
 * Result: 0, or -1 when len is above 64000, the offset is not a multiple of 4, the frame cannot
 * be allocated, or the transport's count differs. Nothing is retried here. Allocates, so it is
 * called from process context only. */
#ifndef PMD_ACCESS_PMD_I2C_H
#define PMD_ACCESS_PMD_I2C_H

#include "../platform/kernel_types.h"
#include "pmd_wire.h"

PMD_C_BEGIN
extern const char *const client_string[PMD_I2C_CLIENT_COUNT];

int pmd_dev_i2c_op(uint8_t client, uint16_t offset, void *buf, uint16_t len, int is_read);
PMD_C_END

#endif
