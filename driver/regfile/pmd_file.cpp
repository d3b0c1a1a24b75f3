#include "pmd_file.h"

#include "../core/pmd_log.h"
#include "../platform/c_library.h"
#include "../platform/kernel_errno.h"
#include "../platform/kernel_fs.h"
#include "../pmd_access/pmd_i2c.h"

static const char *const pmd_file_paths[PMD_FILE_CLIENT_COUNT] = {PMD_REG_FILE_PATH, PMD_FW_IMAGE_PATH};

/* A read never waits on a FIFO or a device, whatever is found at the name. */
#define PMD_FILE_READ_FLAGS (O_RDONLY | O_NONBLOCK)
/* The replacement is made by this write or not at all: nothing found at its name, a link least
 * of all, is ever written through. */
#define PMD_FILE_WRITE_FLAGS (O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW)
/* The mode of a file made where there was none; a replacement takes the old file's. */
#define PMD_FILE_WRITE_MODE 0600

/* Links followed from a client's name to its file; a chain longer than this is taken for a loop. */
#define PMD_FILE_LINKS_MAX 8
#define PMD_FILE_NAME_MAX 256

/* The names of one write. Writes run at load or under pmd_lock, one at a time, so one set
 * serves them all. */
static struct {
    char target[PMD_FILE_NAME_MAX];      /* the file itself, past every link to it */
    char dir[PMD_FILE_NAME_MAX];         /* its directory */
    char replacement[PMD_FILE_NAME_MAX]; /* beside it, ".NAME.new" */
    char link[PMD_FILE_NAME_MAX];        /* a link's text, on the way there */
} pmd_names;

/* dest = the first a_len bytes of a (which may be dest itself) followed by b; -1 when that does
 * not fit. */
static int pmd_join(char *dest, const char *a, size_t a_len, const char *b)
{
    const size_t b_len = strlen(b);

    if (a_len + b_len + 1 > PMD_FILE_NAME_MAX)
        return -1;
    if (dest != a)
        memcpy(dest, a, a_len);
    memcpy(dest + a_len, b, b_len + 1);
    return 0;
}

/* Where the last component of an absolute name starts. */
static size_t pmd_base_at(const char *name)
{
    size_t at = 0;

    for (size_t i = 0; name[i] != '\0'; i++)
        if (name[i] == '/')
            at = i + 1;
    return at;
}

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

int pmd_file_open_read(uint8_t client, struct file **file, struct kstat *stat)
{
    *file = filp_open(pmd_file_paths[client], PMD_FILE_READ_FLAGS, 0);
    if (IS_ERR(*file))
        return PMD_FILE_OPEN_FAILED;
    if (vfs_fstat(*file, stat) != 0) {
        filp_close(*file, NULL);
        return PMD_FILE_NO_ATTRIBUTES;
    }
    if (pmd_file_kind(stat->mode) != NULL) {
        filp_close(*file, NULL);
        return PMD_FILE_NOT_REGULAR;
    }
    return 0;
}

/* Follows the client's name through every link to the file it leads to, which need not exist:
 * pmd_names.target, its directory and the replacement's name beside it. *exists says whether
 * something is there, and *stat what. 0, or -1 when a lookup fails, a chain of links is too
 * long or a name does not fit. */
static int pmd_file_find(const char *path, struct kstat *stat, int *exists)
{
    size_t base;

    if (pmd_join(pmd_names.target, "", 0, path) != 0)
        return -1;
    for (int links = 0;; links++) {
        struct path found = {};
        int rc = kern_path(pmd_names.target, 0, &found);

        if (rc == -ENOENT) {
            *exists = 0;
            break;
        }
        if (rc != 0)
            return -1;
        rc = vfs_getattr(&found, stat);
        path_put(&found);
        if (rc != 0)
            return -1;
        if ((stat->mode & KSTAT_TYPE_MASK) != KSTAT_TYPE_LNK) {
            *exists = 1;
            break;
        }
        if (links == PMD_FILE_LINKS_MAX || kern_readlink(pmd_names.target, pmd_names.link, PMD_FILE_NAME_MAX) <= 0)
            return -1;
        /* A relative link names a file of the link's own directory. */
        base = pmd_names.link[0] == '/' ? 0 : pmd_base_at(pmd_names.target);
        if (pmd_join(pmd_names.target, pmd_names.target, base, pmd_names.link) != 0)
            return -1;
    }
    base = pmd_base_at(pmd_names.target);
    if (pmd_join(pmd_names.dir, pmd_names.target, base > 1 ? base - 1 : base, "") != 0 ||
        pmd_join(pmd_names.replacement, pmd_names.target, base, ".") != 0 ||
        pmd_join(pmd_names.link, pmd_names.target + base, strlen(pmd_names.target + base), ".new") != 0)
        return -1;
    return pmd_join(pmd_names.replacement, pmd_names.replacement, strlen(pmd_names.replacement), pmd_names.link);
}

/* The directory's entry for the new file is made durable too. */
static int pmd_file_sync_dir(void)
{
    struct file *dir = filp_open(pmd_names.dir, O_RDONLY | O_DIRECTORY, 0);
    int rc;

    if (IS_ERR(dir))
        return -1;
    rc = vfs_fsync(dir, 0);
    filp_close(dir, NULL);
    return rc;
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
    if (count <= 0)
        pmd_log_debug("Failed to read from %s\n", name);
    filp_close(file, NULL);
    if (count == (long)length)
        return 0;
    pmd_log_debug("%s operation performed on only %d out of %d asked \n", name, (int)count, (int)length);
    return -1;
}

/* A write goes to the replacement, which takes the file's name only once all of the buffer went
 * out to it and was synced: a failure anywhere leaves the file as it was, and takes the
 * replacement away. The file is the one a link at the client's name leads to, so the link
 * stays; the replacement gets the old file's mode, and its owner where the caller may give it.
 * Every line carries this function's name. */
int pmd_dev_file_op(uint8_t client, void *buffer, uint32_t length, int read)
{
    struct kstat old = {};
    const char *name;
    const char *kind = NULL;
    struct file *file;
    loff_t pos = 0;
    int exists = 0;
    long count;

    if (client >= PMD_FILE_CLIENT_COUNT) {
        pmd_log_debug("client is out of range \n");
        return -1;
    }
    name = client_string[client];
    if (read) {
        const int rc = pmd_file_open_read(client, &file, &old);

        if (rc == 0)
            return pmd_dev_file_op(client, file, buffer, length);
        pmd_log_debug("client %s %s operation in length %d \n", name, "read", (int)length);
        if (rc == PMD_FILE_NOT_REGULAR)
            pmd_log_debug("%s file is a %s, not a regular file\n", name, pmd_file_kind(old.mode));
        pmd_log_debug("Failed to open %s file\n", name);
        return -1;
    }

    pmd_log_debug("client %s %s operation in length %d \n", name, "write", (int)length);
    if (pmd_file_find(pmd_file_paths[client], &old, &exists) != 0 || (exists && (kind = pmd_file_kind(old.mode)) != NULL)) {
        if (kind != NULL)
            pmd_log_debug("%s file is a %s, not a regular file\n", name, kind);
        pmd_log_debug("Failed to open %s file\n", name);
        return -1;
    }
    /* Whatever lies at the replacement's name is a leftover or not ours: it goes first. */
    kern_unlink(pmd_names.replacement);
    file = filp_open(pmd_names.replacement, PMD_FILE_WRITE_FLAGS, PMD_FILE_WRITE_MODE);
    if (IS_ERR(file)) {
        pmd_log_debug("Failed to open %s file\n", name);
        return -1;
    }
    if (exists) {
        /* An owner the caller may not give stays the caller's; the owner goes first, since a
         * change of owner takes the set-id bits off. */
        vfs_fchown(file, old.uid, old.gid);
        if (vfs_fchmod(file, old.mode & KSTAT_PERMISSIONS) != 0) {
            pmd_log_debug("Failed to replace %s file\n", name);
            filp_close(file, NULL);
            kern_unlink(pmd_names.replacement);
            return -1;
        }
    }
    count = kernel_write(file, buffer, length, &pos);
    if (count != (long)length) {
        pmd_log_debug("Failed to write to %s\n", name);
        filp_close(file, NULL);
        kern_unlink(pmd_names.replacement);
        pmd_log_debug("%s operation performed on only %d out of %d asked \n", name, (int)count, (int)length);
        return -1;
    }
    if (vfs_fsync(file, 0) != 0) {
        pmd_log_debug("Failed to sync %s\n", name);
        filp_close(file, NULL);
        kern_unlink(pmd_names.replacement);
        return -1;
    }
    if (filp_close(file, NULL) != 0 || kern_rename(pmd_names.replacement, pmd_names.target) != 0) {
        pmd_log_debug("Failed to replace %s file\n", name);
        kern_unlink(pmd_names.replacement);
        return -1;
    }
    if (pmd_file_sync_dir() != 0) {
        /* Whole under its name all the same; only its survival of a power cut is in doubt. */
        pmd_log_debug("Failed to sync the directory of %s\n", name);
    }
    return 0;
}
