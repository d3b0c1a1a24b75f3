/* The driver's two files of the host's file system, by client number: 0 (REG) the register
 * calibration file, 1 (IRAM) the PMD firmware image.
 *
 * pmd_dev_file_op moves one whole buffer from the start of the file: a read fills length bytes
 * (zeros past what the file had) and succeeds only when the file gave all of them; a write
 * replaces the file's whole content with the buffer (pmd_file_replace.h). Either finds a regular
 * file or nothing at the name (a link is followed to its file, as an open follows it): anything
 * else there fails it at once, and a read never waits on a FIFO or a device. 0, or -1 for a
 * client out of range and any failure. */
#ifndef PMD_REGFILE_PMD_FILE_H
#define PMD_REGFILE_PMD_FILE_H

#include "../platform/kernel_types.h"

struct file;
struct kstat;

#define PMD_REG_FILE_PATH "/data/pmd_reg"
#define PMD_FW_IMAGE_PATH "/etc/pmd_fw_img.bin"

enum pmd_file_client {
    PMD_FILE_CLIENT_REG = 0,
    PMD_FILE_CLIENT_FW = 1,
    PMD_FILE_CLIENT_COUNT
};

PMD_C_BEGIN
int pmd_dev_file_op(uint8_t client, void *buffer, uint32_t length, int read);
/* What a file of this mode is, for a line that says it ("directory", "FIFO", ...); NULL for a
 * regular file. */
const char *pmd_file_kind(unsigned int mode);
/* Opens a client's file (client in range) to read it, as a regular file only and without waiting
 * on a FIFO or a device: 0 with the file open in *file and its attributes in *stat; or one of
 * these, nothing open and nothing logged; for PMD_FILE_NOT_REGULAR, *stat says what is there. */
#define PMD_FILE_OPEN_FAILED (-1)
#define PMD_FILE_NO_ATTRIBUTES (-2)
#define PMD_FILE_NOT_REGULAR (-3)
#define PMD_FILE_TOO_MANY_LINKS (-4) /* the lookup followed as many links as the kernel does */
/* The line that says why a file behind too many links is not reached, with the client's name:
 * the kernel follows at most 40 links in one lookup, and a loop never ends. */
#define PMD_FILE_LINKS_LINE "%s file: more than 40 links lead to it, or a loop of links\n"
int pmd_file_open_read(uint8_t client, struct file **file, struct kstat *stat);
PMD_C_END

#ifdef __cplusplus
/* The read of pmd_dev_file_op on a file pmd_file_open_read gave, so that what a caller learnt of
 * the file at its open is true of the bytes read: the same lines, and the file closed. */
int pmd_dev_file_op(uint8_t client, struct file *file, void *buffer, uint32_t length);
#endif

#endif
