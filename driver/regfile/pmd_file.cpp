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

/* Each returns 0 with the count the one transfer gave, or -1 when it failed in a way it has
 * reported itself. */
static int pmd_file_read(const struct pmd_file_rec *f, const char *name, void *buffer, uint32_t length, long *count)
{
    struct file *file = filp_open(f->path, O_RDONLY, 0);
    loff_t pos = 0;

    if (IS_ERR(file)) {
        pmd_log_debug("Failed to open %s file\n", name);
        return -1;
    }
    memset(buffer, 0, length);
    *count = kernel_read(file, buffer, length, &pos);
    if (*count <= 0)
        pmd_log_debug("Failed to read from %s\n", name);
    filp_close(file, NULL);
    return 0;
}

/* The directory's entry for the new file is made durable too; the data already are, and the
 * file is whole under its name whether or not this succeeds. */
static void pmd_file_sync_dir(const struct pmd_file_rec *f, const char *name)
{
    struct file *dir = filp_open(f->dir, O_RDONLY | O_DIRECTORY, 0);

    if (IS_ERR(dir) || vfs_fsync(dir, 0) != 0)
        pmd_log_debug("Failed to sync the directory of %s\n", name);
    if (!IS_ERR(dir))
        filp_close(dir, NULL);
}

/* The file is replaced only once all of the buffer went out to its replacement and was synced. */
static int pmd_file_write(const struct pmd_file_rec *f, const char *name, const void *buffer, uint32_t length,
                          long *count)
{
    struct file *file = filp_open(f->replacement, PMD_FILE_WRITE_FLAGS, PMD_FILE_WRITE_MODE);
    loff_t pos = 0;

    if (IS_ERR(file)) {
        pmd_log_debug("Failed to open %s file\n", name);
        return -1;
    }
    *count = kernel_write(file, buffer, length, &pos);
    if (*count != (long)length) {
        pmd_log_debug("Failed to write to %s\n", name);
        filp_close(file, NULL);
        return 0;
    }
    if (vfs_fsync(file, 0) != 0) {
        pmd_log_debug("Failed to sync %s\n", name);
        filp_close(file, NULL);
        return -1;
    }
    if (filp_close(file, NULL) != 0 || kern_rename(f->replacement, f->path) != 0) {
        pmd_log_debug("Failed to replace %s file\n", name);
        return -1;
    }
    pmd_file_sync_dir(f, name);
    return 0;
}

int pmd_dev_file_op(uint8_t client, void *buffer, uint32_t length, int read)
{
    const char *name;
    long count = 0;
    int rc;

    if (client >= PMD_FILE_CLIENT_COUNT) {
        pmd_log_debug("client is out of range \n");
        return -1;
    }
    name = client_string[client];
    pmd_log_debug("client %s %s operation in length %d \n", name, read ? "read" : "write", (int)length);
    if (read)
        rc = pmd_file_read(&pmd_files[client], name, buffer, length, &count);
    else
        rc = pmd_file_write(&pmd_files[client], name, buffer, length, &count);
    if (rc != 0)
        return -1;
    if (count == (long)length)
        return 0;
    pmd_log_debug("%s operation performed on only %d out of %d asked \n", name, (int)count, (int)length);
    return -1;
}
