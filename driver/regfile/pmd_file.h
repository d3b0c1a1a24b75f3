/* The driver's two files of the host's file system, by client number: 0 (REG) the register
 * calibration file, 1 (IRAM) the PMD firmware image.
 *
 * pmd_dev_file_op moves one whole buffer from the start of the file: a read fills length bytes
 * (zeros past what the file had) and succeeds only when the file gave all of them; a write
 * replaces the file's whole content with the buffer. A write goes to a new file beside the old
 * one, which is synced and then renamed over it, and the directory synced: whatever fails on the
 * way, the old file stays whole as it was. 0, or -1 for a client out of range and any failure. */
#ifndef PMD_REGFILE_PMD_FILE_H
#define PMD_REGFILE_PMD_FILE_H

#include "../platform/kernel_types.h"

#define PMD_REG_FILE_PATH "/data/pmd_reg"
#define PMD_FW_IMAGE_PATH "/etc/pmd_fw_img.bin"

enum pmd_file_client {
    PMD_FILE_CLIENT_REG = 0,
    PMD_FILE_CLIENT_FW = 1,
    PMD_FILE_CLIENT_COUNT
};

PMD_C_BEGIN
int pmd_dev_file_op(uint8_t client, void *buffer, uint32_t length, int read);
PMD_C_END

#endif
