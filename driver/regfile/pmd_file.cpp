/*
 * Moves whole buffers between memory and the host file picked by a client number. A read opens the
 * file and checks its type in pmd_file_open_read, then passes the open file to the overload taking
 * a struct file, which reads and closes it. A write goes through pmd_file_replace, whose resulting
 * step is turned into log lines and 0 or -1. The open step logs nothing, so its caller must report
 * why it failed.
 */
#include "pmd_file.h"

#include "../core/pmd_log.h"
#include "../platform/c_library.h"
#include "../platform/kernel_errno.h"
#include "../platform/kernel_fs.h"
#include "../pmd_access/pmd_i2c.h"
#include "pmd_file_replace.h"

// Indexed by client number, so the order must follow enum pmd_file_client.
static const char *const pmd_file_paths[PMD_FILE_CLIENT_COUNT] = {PMD_REG_FILE_PATH, PMD_FW_IMAGE_PATH};

/* A read never waits on a FIFO or a device, whatever is found at the name. */
#define PMD_FILE_READ_FLAGS (O_RDONLY | O_NONBLOCK)

// NULL doubles as the test for a regular file, so an unrecognised type must still yield a string
// or it would be accepted.
const char *pmd_file_kind(unsigned int mode)
{
    switch (mode & KSTAT_TYPE_MASK) {
    case KSTAT_TYPE_REG:
        return NULL;
    case KSTAT_TYPE_DIR:
        return "directory";
    case KSTAT_TYPE_FIFO:
        return "FIFO";
    case KSTAT_TYPE_SOCK:
        return "socket";
    case KSTAT_TYPE_CHR:
        return "character device";
    case KSTAT_TYPE_BLK:
        return "block device";
    case KSTAT_TYPE_LNK:
        return "symbolic link";
    default:
        return "file of unknown type";
    }
}

// The client indexes the path table unchecked. After a failure *file holds an error pointer or a
// closed file, so only a return of 0 makes it usable.
int pmd_file_open_read(uint8_t client, struct file **file, struct kstat *stat)
{
    *file = filp_open(pmd_file_paths[client], PMD_FILE_READ_FLAGS, 0);
    if (IS_ERR(*file))
        return PTR_ERR(*file) == -ELOOP ? PMD_FILE_TOO_MANY_LINKS : PMD_FILE_OPEN_FAILED;
    if (vfs_fstat(*file, stat) != 0) {
        filp_close(*file, NULL);
        return PMD_FILE_NO_ATTRIBUTES;
    }
    // The type comes from the open file rather than from its name, so it holds for the very file
    // that is read later.
    if (pmd_file_kind(stat->mode) != NULL) {
        filp_close(*file, NULL);
        return PMD_FILE_NOT_REGULAR;
    }
    return 0;
}

/* The read of a file pmd_file_open_read gave, which it closes. */
int pmd_dev_file_op(uint8_t client, struct file *file, void *buffer, uint32_t length)
{
    const char *name = client_string[client];
    loff_t pos = 0;
    long count;

    pmd_log_debug("client %s %s operation in length %d \n", name, "read", (int)length);
    memset(buffer, 0, length);
    count = kernel_read(file, buffer, length, &pos);
    // An error or an empty file gets this line and the shortfall line below. A short read, say 100
    // of 284 bytes, gets only the latter, and the last 184 bytes stay zero.
    if (count <= 0)
        pmd_log_debug("Failed to read from %s\n", name);
    filp_close(file, NULL);
    if (count == (long)length)
        return 0;
    pmd_log_debug("%s operation performed on only %d out of %d asked \n", name, (int)count, (int)length);
    return -1;
}

/* A read, or a write by pmd_file_replace, which this tells of: every line carries this
 * function's name. */
int pmd_dev_file_op(uint8_t client, void *buffer, uint32_t length, int read)
{
    struct kstat old = {};
    const char *name;
    struct file *file;

    if (client >= PMD_FILE_CLIENT_COUNT) {
        pmd_log_debug("client is out of range \n");
        return -1;
    }
    name = client_string[client];
    if (!read) {
        pmd_log_debug("client %s %s operation in length %d \n", name, "write", (int)length);
        const struct pmd_replace_result result = pmd_file_replace(pmd_file_paths[client], buffer, length);

        switch (result.step) {
        case PMD_REPLACED:
            return 0;
        // The new content is already in place under its name, so this counts as success.
        case PMD_REPLACED_DIR_UNSYNCED:
            pmd_log_debug("Failed to sync the directory of %s\n", name);
            return 0;
        case PMD_REPLACE_NOT_REGULAR:
            pmd_log_debug("%s file is a %s, not a regular file\n", name, result.kind);
            pmd_log_debug("Failed to open %s file\n", name);
            return -1;
        case PMD_REPLACE_NOT_FOUND:
            if (result.error == -ELOOP)
                pmd_log_debug(PMD_FILE_LINKS_LINE, name);
            pmd_log_debug("Failed to open %s file\n", name);
            return -1;
        case PMD_REPLACE_OPEN:
            pmd_log_debug("Failed to open %s file\n", name);
            return -1;
        case PMD_REPLACE_WRITE:
            pmd_log_debug("Failed to write to %s\n", name);
            pmd_log_debug("%s operation performed on only %d out of %d asked \n", name, (int)result.count, (int)length);
            return -1;
        case PMD_REPLACE_SYNC:
            pmd_log_debug("Failed to sync %s\n", name);
            return -1;
        case PMD_REPLACE_MODE:
        case PMD_REPLACE_RENAME:
            pmd_log_debug("Failed to replace %s file\n", name);
            return -1;
        }
        return -1;
    }
    const int rc = pmd_file_open_read(client, &file, &old);

    if (rc == 0)
        return pmd_dev_file_op(client, file, buffer, length);
    // The reading overload prints this line itself, so it is repeated here for a read that never
    // got that far.
    pmd_log_debug("client %s %s operation in length %d \n", name, "read", (int)length);
    // Only this result guarantees that old.mode describes what was found.
    if (rc == PMD_FILE_NOT_REGULAR)
        pmd_log_debug("%s file is a %s, not a regular file\n", name, pmd_file_kind(old.mode));
    else if (rc == PMD_FILE_TOO_MANY_LINKS)
        pmd_log_debug(PMD_FILE_LINKS_LINE, name);
    pmd_log_debug("Failed to open %s file\n", name);
    return -1;
}
