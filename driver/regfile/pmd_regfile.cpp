/*
 * Keeps register values in a memory image of a file and finds a register's word there through a
 * table of block offsets. fs_init fills both the table and the image, so it has to run before the
 * read and write calls. Those two calls share get_reg_offset_in_file, which turns down a block not
 * named in reg_blk_name. No lock is taken here: callers must keep their uses of the image apart.
 */
#include "pmd_regfile.h"

#include "../core/pmd_log.h"
#include "../platform/c_library.h"
#include "../platform/kernel_alloc.h"
#include "../pmd_access/pmd_wire.h"
#include "../pmd_access/ru_access.h"
#include "pmd_file.h"

const char *const reg_blk_name[PMD_REG_FILE_BLOCKS] = {"LD_LIA", "CRT"};
uint16_t reg_blk_file_offset[PMD_REG_FILE_BLOCKS];
uint16_t reg_file_size;
uint8_t *reg_file;

int fs_init(void)
{
    uint32_t size = 0;

    for (unsigned int i = 0; i < PMD_REG_FILE_BLOCKS; i++) {
        const ru_block_rec *block = ru_block_name_find(reg_blk_name[i]);

        // A block starts where the ones before it end, at 4 bytes per register: with 10 registers
        // in the first block, the second would start at 40.
        reg_blk_file_offset[i] = (uint16_t)size;
        size += 4 * block->reg_count;
        pmd_log_debug("PMD block %s offset %x \n", reg_blk_name[i], reg_blk_file_offset[i]);
    }
    reg_file_size = (uint16_t)size;
    pmd_log_debug("Reg file size %d \n", reg_file_size);

    // The zeroing matters when the file cannot be opened: the read then returns before it touches
    // the buffer, and these zeros are what the write below puts in the file.
    reg_file = (uint8_t *)kzalloc(reg_file_size, GFP_KERNEL);
    if (reg_file == NULL) {
        pmd_log_error("Reg file allocation failed \n");
        return -1;
    }
    if (pmd_dev_file_op(PMD_FILE_CLIENT_REG, reg_file, reg_file_size, 1) == 0)
        return 0;
    /* Not there, or not whole: what was read stays, the rest is zero, and the file is made so. */
    return pmd_dev_file_op(PMD_FILE_CLIENT_REG, reg_file, reg_file_size, 0);
}

void fs_exit(void)
{
    kfree(reg_file);
    reg_file = NULL;
}

static int get_blk_index(const ru_block_rec *block)
{
    for (unsigned int i = 0; i < PMD_REG_FILE_BLOCKS; i++) {
        if (strcmp(block->name, reg_blk_name[i]) == 0) {
            pmd_log_debug("Block %s  index %d \n", block->name, (int)i);
            return (int)i;
        }
    }
    pmd_log_debug("Unknown block name \n");
    return -1;
}

int get_reg_offset_in_file(const ru_block_rec *block, const ru_reg_rec *reg)
{
    const int index = get_blk_index(block);
    int offset;

    if (index < 0)
        return -1;
    // The register's own offset is added as it stands, which agrees with the 4 * reg_count sizing
    // in fs_init only while a block's registers are consecutive words from offset 0.
    offset = reg_blk_file_offset[index] + (int)reg->offset;
    pmd_log_debug("File offset %x \n", offset);
    return offset;
}

int pmd_ru_file_reg_read(const ru_block_rec *block, const ru_reg_rec *reg, uint32_t *value)
{
    const int offset = get_reg_offset_in_file(block, reg);

    if (offset < 0)
        return -1;
    *value = pmd_wire_get_be32(reg_file + offset);
    pmd_log_debug(" reg_file[ %x ] = %x \n", offset, *value);
    return 0;
}

/* The image carries the new word only for as long as the write takes: should the file not take
 * it, the image goes back to what the file still holds. */
int pmd_ru_file_reg_write(const ru_block_rec *block, const ru_reg_rec *reg, uint32_t value)
{
    const int offset = get_reg_offset_in_file(block, reg);
    uint32_t previous;
    int rc;

    if (offset < 0)
        return -1;
    previous = pmd_wire_get_be32(reg_file + offset);
    pmd_wire_put_be32(reg_file + offset, value);
    rc = pmd_dev_file_op(PMD_FILE_CLIENT_REG, reg_file, reg_file_size, 0);
    if (rc != 0) {
        pmd_wire_put_be32(reg_file + offset, previous);
        return rc;
    }
    pmd_log_debug(" reg_file[ %x ] = %x \n", offset, pmd_wire_get_be32(reg_file + offset));
    return 0;
}
