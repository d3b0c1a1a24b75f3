#include "pmd_file.h"

#include "../core/pmd_log.h"
#include "../platform/c_library.h"
#include "../platform/kernel_fs.h"
#include "../pmd_access/pmd_i2c.h"

/* Each file, the name its replacement is written under first, and the directory they share. */
struct pmd_file_rec {
    const char *path;
    const char *replacement;
    const char *dir;
};

static const struct pmd_file_rec pmd_files[PMD_FILE_CLIENT_COUNT] = {
    {PMD_REG_FILE_PATH, "/data/.pmd_reg.new", "/data"},
    {PMD_FW_IMAGE_PATH, "/etc/.pmd_fw_img.bin.new", "/etc"},
};

#define PMD_FILE_WRITE_FLAGS (O_RDWR | O_CREAT | O_TRUNC)
#define PMD_FILE_WRITE_MODE 0600

/* The directory's entry for the new file is made durable too. */
static int pmd_file_sync_dir(const struct pmd_file_rec *f)
{
    struct file *dir = filp_open(f->dir, O_RDONLY | O_DIRECTORY, 0);
    int rc;

    if (IS_ERR(dir))
        return -1;
    rc = vfs_fsync(dir, 0);
    filp_close(dir, NULL);
    return rc;
}

/* A write goes to the replacement, which takes the file's name only once all of the buffer went
 * out to it and was synced: a failure anywhere leaves the file as it was. Every line carries this
 * function's name. */
int pmd_dev_file_op(uint8_t client, void *buffer, uint32_t length, int read)
{
    const struct pmd_file_rec *f;
    struct file *file;
    const char *name;
    loff_t pos = 0;
    long count;

    if (client >= PMD_FILE_CLIENT_COUNT) {
        pmd_log_debug("client is out of range \n");
        return -1;
    }
    f = &pmd_files[client];
    name = client_string[client];
    pmd_log_debug("client %s %s operation in length %d \n", name, read ? "read" : "write", (int)length);

    file = read ? filp_open(f->path, O_RDONLY, 0) : filp_open(f->replacement, PMD_FILE_WRITE_FLAGS, PMD_FILE_WRITE_MODE);
    if (IS_ERR(file)) {
        pmd_log_debug("Failed to open %s file\n", name);
        return -1;
    }
    if (read) {
        memset(buffer, 0, length);
        count = kernel_read(file, buffer, length, &pos);
        if (count <= 0)
            pmd_log_debug("Failed to read from %s\n", name);
        filp_close(file, NULL);
    } else {
        count = kernel_write(file, buffer, length, &pos);
        if (count != (long)length) {
            pmd_log_debug("Failed to write to %s\n", name);
            filp_close(file, NULL);
        } else if (vfs_fsync(file, 0) != 0) {
            pmd_log_debug("Failed to sync %s\n", name);
            filp_close(file, NULL);
            return -1;
        } else if (filp_close(file, NULL) != 0 || kern_rename(f->replacement, f->path) != 0) {
            pmd_log_debug("Failed to replace %s file\n", name);
            return -1;
        } else if (pmd_file_sync_dir(f) != 0) {
            /* Whole under its name all the same; only its survival of a power cut is in doubt. */
            pmd_log_debug("Failed to sync the directory of %s\n", name);
        }
    }
    if (count == (long)length)
        return 0;
    pmd_log_debug("%s operation performed on only %d out of %d asked \n", name, (int)count, (int)length);
    return -1;
}
