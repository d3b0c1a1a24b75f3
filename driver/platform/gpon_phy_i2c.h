/* The GPON PHY I2C transport module: the only road to the PMD's bus.
 *
 * gponPhy_write sends len bytes of buf (the 6-byte frame header and its payload) to the PMD
 * and returns the number of bytes written. gponPhy_read sends the 6-byte header in buf, then
 * reads len data bytes back into buf from its start, over the header, and returns the number of
 * data bytes read. Anything short of the asked count, or a negative value, is a failed transfer.
 * Both may sleep; the module serialises the bus between callers. */
#ifndef PMD_PLATFORM_GPON_PHY_I2C_H
#define PMD_PLATFORM_GPON_PHY_I2C_H

#include "kernel_types.h"

PMD_C_BEGIN
int gponPhy_write(uint8_t client, uint8_t *buf, uint16_t len);
int gponPhy_read(uint8_t client, uint8_t *buf, uint16_t len);
PMD_C_END

#endif
