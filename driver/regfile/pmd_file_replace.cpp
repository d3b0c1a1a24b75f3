#include "pmd_file_replace.h"

#include "../platform/c_library.h"
#include "../platform/kernel_errno.h"
#include "../platform/kernel_fs.h"
#include "pmd_file.h"

/* The replacement is made by this write or not at all: nothing found at its name, a link least
 * of all, is ever written through. */
#define PMD_REPLACE_FLAGS (O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW)
/* The mode of a file made where there was none; a replacement takes the old file's. */
#define PMD_REPLACE_MODE_NEW 0600
/* The file that a link leading nowhere yet gets, as a write through the link would make it. */
#define PMD_REPLACE_MADE_FLAGS (O_WRONLY | O_CREAT | O_NONBLOCK)

/* A name in a directory, as the file system bounds it, with its NUL. */
#define PMD_REPLACE_NAME_MAX 256
/* The longest directory of a client's own name ("/etc"); the driver's names are its own. */
#define PMD_REPLACE_DIR_MAX 32

/* The names of one write. Writes run at load or under pmd_lock, one at a time, so one set
 * serves them all. */
static struct {
    char dir[PMD_REPLACE_DIR_MAX];                  /* the client's name's own directory */
    char name[PMD_REPLACE_NAME_MAX];                /* the file's, in the directory it lies in */
    char replacement[PMD_REPLACE_NAME_MAX + 5];     /* beside it: ".NAME.new" */
} pmd_replace_names;

/* Where the last component of an absolute name starts. */
static size_t pmd_base_at(const char *name)
{
    size_t at = 0;

    for (size_t i = 0; name[i] != '\0'; i++)
        if (name[i] == '/')
            at = i + 1;
    return at;
}

/* dest (of size bytes) = the first a_len bytes of a (which may be dest itself) followed by b; -1
 * when that does not fit. */
static int pmd_join(char *dest, size_t size, const char *a, size_t a_len, const char *b)
{
    const size_t b_len = strlen(b);

    if (a_len + b_len + 1 > size)
        return -1;
    if (dest != a)
        memcpy(dest, a, a_len);
    memcpy(dest + a_len, b, b_len + 1);
    return 0;
}

/* The directory the file path leads to lies in, held in *dir, and the file's name there
 * (pmd_replace_names.name), whether or not the file exists: what is at the end of every link,
 * as the platform's lookup finds it with the system's link rules. *stat and *exists say what
 * is there; *made, that it is the file this call made at the end of a link that led nowhere.
 * 0, or the lookup's negative errno. */
static int pmd_replace_find(const char *path, struct path *dir, struct kstat *stat, int *exists, int *made)
{
    struct path found = {};
    int rc = kern_path(path, LOOKUP_FOLLOW, &found);

    *exists = 0;
    *made = 0;
    if (rc == -ENOENT) {
        /* Nothing at the end: at the name itself, or at the end of a link that leads nowhere. */
        rc = kern_path(path, 0, &found);
        if (rc == -ENOENT) {
            const size_t base = pmd_base_at(path);

            if (pmd_join(pmd_replace_names.dir, sizeof pmd_replace_names.dir, path, base > 1 ? base - 1 : base, "") != 0 ||
                pmd_join(pmd_replace_names.name, sizeof pmd_replace_names.name, path + base, strlen(path + base), "") != 0)
                return -EINVAL; /* the driver's own names always fit */
            return kern_path(pmd_replace_names.dir, LOOKUP_FOLLOW, dir);
        }
        if (rc != 0)
            return rc;
        path_put(&found);
        /* A link: its file is made where an open through it makes it, by the platform's own
         * open with its link rules, and is then found as any other. */
        struct file *file = filp_open(path, PMD_REPLACE_MADE_FLAGS, PMD_REPLACE_MODE_NEW);

        if (IS_ERR(file))
            return (int)PTR_ERR(file);
        filp_close(file, NULL);
        *made = 1;
        rc = kern_path(path, LOOKUP_FOLLOW, &found);
    }
    if (rc != 0)
        return rc;
    rc = vfs_getattr(&found, stat);
    if (rc == 0)
        rc = kern_path_parent(&found, dir, pmd_replace_names.name, (int)sizeof pmd_replace_names.name);
    path_put(&found);
    if (rc == 0)
        *exists = !*made;
    return rc;
}

/* A failed write leaves the directory as it found it: the replacement goes, and so does the file
 * made for a link that led nowhere, since nothing was there. */
static struct pmd_replace_result pmd_replace_failed(struct path *dir, int made, int replacement_made,
                                                    struct pmd_replace_result result)
{
    if (replacement_made)
        kern_unlinkat(dir, pmd_replace_names.replacement);
    if (made)
        kern_unlinkat(dir, pmd_replace_names.name);
    path_put(dir);
    return result;
}

/* The directory's entry for the new file is made durable too. */
static int pmd_replace_sync_dir(struct path *dir)
{
    struct file *file = file_open_root(dir, ".", O_RDONLY | O_DIRECTORY, 0);
    int rc;

    if (IS_ERR(file))
        return -1;
    rc = vfs_fsync(file, 0);
    filp_close(file, NULL);
    return rc;
}

struct pmd_replace_result pmd_file_replace(const char *path, const void *buffer, uint32_t length)
{
    struct pmd_replace_result result = {};
    struct path dir = {};
    struct kstat old = {};
    struct file *file;
    loff_t pos = 0;
    int exists, made;
    int rc = pmd_replace_find(path, &dir, &old, &exists, &made);

    if (rc != 0) {
        result.step = PMD_REPLACE_NOT_FOUND;
        result.error = rc;
        return result;
    }
    if (exists && (result.kind = pmd_file_kind(old.mode)) != NULL) {
        path_put(&dir);
        result.step = PMD_REPLACE_NOT_REGULAR;
        return result;
    }
    /* The name has at most 255 bytes, so ".NAME.new" fits its room. */
    pmd_join(pmd_replace_names.replacement, sizeof pmd_replace_names.replacement, ".", 1, pmd_replace_names.name);
    pmd_join(pmd_replace_names.replacement, sizeof pmd_replace_names.replacement, pmd_replace_names.replacement,
             strlen(pmd_replace_names.replacement), ".new");
    /* Whatever lies at the replacement's name is a leftover or not ours: it goes first. */
    kern_unlinkat(&dir, pmd_replace_names.replacement);
    file = file_open_root(&dir, pmd_replace_names.replacement, PMD_REPLACE_FLAGS, PMD_REPLACE_MODE_NEW);
    if (IS_ERR(file)) {
        result.step = PMD_REPLACE_OPEN;
        return pmd_replace_failed(&dir, made, 0, result);
    }
    if (exists) {
        /* An owner the caller may not give stays the caller's; the owner goes first, since a
         * change of owner takes the set-id bits off. */
        vfs_fchown(file, old.uid, old.gid);
        if (vfs_fchmod(file, old.mode & KSTAT_PERMISSIONS) != 0) {
            filp_close(file, NULL);
            result.step = PMD_REPLACE_MODE;
            return pmd_replace_failed(&dir, made, 1, result);
        }
    }
    result.count = kernel_write(file, buffer, length, &pos);
    if (result.count != (long)length) {
        filp_close(file, NULL);
        result.step = PMD_REPLACE_WRITE;
        return pmd_replace_failed(&dir, made, 1, result);
    }
    if (vfs_fsync(file, 0) != 0) {
        filp_close(file, NULL);
        result.step = PMD_REPLACE_SYNC;
        return pmd_replace_failed(&dir, made, 1, result);
    }
    if (filp_close(file, NULL) != 0 ||
        kern_renameat(&dir, pmd_replace_names.replacement, pmd_replace_names.name) != 0) {
        result.step = PMD_REPLACE_RENAME;
        return pmd_replace_failed(&dir, made, 1, result);
    }
    /* Whole under its name all the same; only its survival of a power cut is in doubt. */
    result.step = pmd_replace_sync_dir(&dir) == 0 ? PMD_REPLACED : PMD_REPLACED_DIR_UNSYNCED;
    path_put(&dir);
    return result;
}
