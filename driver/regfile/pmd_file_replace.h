/* The write of one of the driver's files: its whole content replaced, or nothing changed.
 *
 * The file is the one an open of its name reaches: the platform's lookup follows every link to
 * it, with the system's protections and limits (kern_path, kernel_fs.h), and a link that leads
 * nowhere yet is given its file by the platform's own open, as a write through it would. The new
 * content goes to a file beside it, ".NAME.new", made by this write alone, which is synced and
 * then renamed over it, and the directory synced: whatever fails on the way, the file stays
 * whole as it was (or absent, as it was) and the new one is gone. A link to the file stays the
 * link it was. The replacement takes the old file's mode, and its owner where the caller may
 * give it. */
#ifndef PMD_REGFILE_PMD_FILE_REPLACE_H
#define PMD_REGFILE_PMD_FILE_REPLACE_H

#include "../platform/kernel_types.h"

/* Where a replacement stopped, for its caller's lines. */
enum pmd_replace_step {
    PMD_REPLACED = 0,
    PMD_REPLACED_DIR_UNSYNCED, /* in place, but its directory's entry may not survive a power cut */
    PMD_REPLACE_NOT_FOUND,     /* no file to be had at the name: error says why */
    PMD_REPLACE_NOT_REGULAR,   /* something else is there: kind says what */
    PMD_REPLACE_OPEN,          /* the new file could not be made */
    PMD_REPLACE_MODE,          /* nor given the old file's mode */
    PMD_REPLACE_WRITE,         /* the write moved count bytes, not all */
    PMD_REPLACE_SYNC,          /* the new file's data could not be made durable */
    PMD_REPLACE_RENAME,        /* nor put in the old file's place */
};

struct pmd_replace_result {
    enum pmd_replace_step step;
    int error;        /* PMD_REPLACE_NOT_FOUND: the lookup's negative errno */
    const char *kind; /* PMD_REPLACE_NOT_REGULAR: pmd_file_kind of what is there */
    long count;       /* PMD_REPLACE_WRITE: what the write returned */
};

PMD_C_BEGIN
/* Replaces the file at path (absolute) with length bytes of buffer. Writes at load or under
 * pmd_lock, one at a time. */
struct pmd_replace_result pmd_file_replace(const char *path, const void *buffer, uint32_t length);
PMD_C_END

#endif
