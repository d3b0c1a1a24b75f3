/* The board's sample firmware image: a few KiB of deterministic bytes, installed on a board whose
 * root has no image, so that the first boot brings the PMD all the way up. Its length is not a
 * multiple of 16 or of 4, so the download pads it and ends on a short chunk. C and C++. */
#ifndef PMD_BOARD_SAMPLE_FIRMWARE_H
#define PMD_BOARD_SAMPLE_FIRMWARE_H

#include <stdint.h>

#define PMD_SAMPLE_FIRMWARE_LEN 3002u

/* Byte i of the image: a linear congruential sequence from a fixed seed, so that any shift or
 * lost chunk shows. */
static inline uint8_t pmd_sample_firmware_byte(uint32_t i)
{
    uint32_t x = 0x50D0F00Du ^ (i * 2654435761u);
    x ^= x >> 15;
    x *= 0x2C1B3C6Du;
    x ^= x >> 12;
    return (uint8_t)(x >> 8);
}

#endif
