/* The register calibration file: one 32-bit value per register of the PMD, kept across reboots.
 *
 * The file is the images of the blocks named in reg_blk_name, in that order, one word per
 * register in offset order, most significant byte first, nothing else: 284 bytes. fs_init
 * computes that layout from the register database, reads the file into an image in memory,
 * and when the file cannot be read whole writes the image out, creating it. Reads of a value come
 * from the image; a store writes the whole image, new value included, through to the file, and
 * the image takes the value only when the file has it. fs_exit releases the image. */
#ifndef PMD_REGFILE_PMD_REGFILE_H
#define PMD_REGFILE_PMD_REGFILE_H

#include "../pmd_access/ru_database.h"
#include "../platform/kernel_types.h"

#define PMD_REG_FILE_BLOCKS 2

PMD_C_BEGIN
extern const char *const reg_blk_name[PMD_REG_FILE_BLOCKS];
extern uint16_t reg_blk_file_offset[PMD_REG_FILE_BLOCKS];
extern uint16_t reg_file_size;
extern uint8_t *reg_file;

int fs_init(void);
void fs_exit(void);
/* The byte offset of the register's word in the file, or -1 for a block the file does not hold. */
int get_reg_offset_in_file(const ru_block_rec *block, const ru_reg_rec *reg);
int pmd_ru_file_reg_read(const ru_block_rec *block, const ru_reg_rec *reg, uint32_t *value);
int pmd_ru_file_reg_write(const ru_block_rec *block, const ru_reg_rec *reg, uint32_t value);
PMD_C_END

#endif
