/* Firmware download into the PMD's instruction RAM, at load and on request.
 *
 * The image file is read whole, padded with zeros to a multiple of 4, and sent in 16-byte chunks
 * from IRAM offset 0, each read back at once into the same place; a chunk whose 16-bit-word sum
 * read back differs from the sum sent fails the download, and the remaining chunks still go.
 * A final chunk carries what is left, possibly nothing. The image must be smaller than 64 KiB,
 * the IRAM offsets being 16-bit. 0, or -1. */
#ifndef PMD_BRINGUP_PMD_SW_DOWNLOAD_H
#define PMD_BRINGUP_PMD_SW_DOWNLOAD_H

#include "../platform/kernel_types.h"

#define PMD_SW_CHUNK_LEN 16u
/* The largest image the download takes: its length and the IRAM offsets are 16-bit. */
#define PMD_SW_IMAGE_MAX 0xFFFFu

PMD_C_BEGIN
int pmd_dev_sw_download(void);
/* Bytes in pairs, first byte most significant, summed modulo 2^32; an odd last byte added as a
 * signed 8-bit value. 0 for a length of 0 or less. */
uint32_t file_checksum(const uint8_t *data, int len);
PMD_C_END

#endif
