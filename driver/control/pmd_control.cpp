#include "pmd_control.h"

#include "../core/pmd_core_state.h"
#include "../core/pmd_log.h"
#include "../platform/c_library.h"
#include "../platform/kernel_errno.h"
#include "pmd_request.h"

const struct file_operations pmd_file_ops = {
    .owner = THIS_MODULE,
    .unlocked_ioctl = pmd_dev_file_ioctl,
    .open = pmd_dev_file_open,
    .release = pmd_dev_file_release,
};

int pmd_dev_file_open(struct inode *inode, struct file *file)
{
    (void)inode;
    (void)file;
    return 0;
}

int pmd_dev_file_release(struct inode *inode, struct file *file)
{
    (void)inode;
    (void)file;
    return 0;
}

/* The whole 32-bit value selects: a number that differs in its direction or size bits is not
 * the command. */
static const struct pmd_command *pmd_find_command(unsigned int cmd)
{
    const unsigned int nr = PMD_IOCTL_NR(cmd);

    if (nr >= PMD_IOCTL_COUNT || pmd_commands[nr].number != cmd)
        return NULL;
    return &pmd_commands[nr];
}

long pmd_dev_file_ioctl(struct file *file, unsigned int cmd, unsigned long arg)
{
    struct pmd_request req;
    const struct pmd_command *command;
    long result;

    /* Taken before the command is looked at: every request, even an unknown one, waits for the
     * one that runs. A test-only build of the module goes without it, so that a test can show
     * that its checks catch requests running into each other. */
#ifndef PMD_TEST_UNSERIALISED_REQUESTS
    mutex_lock(&pmd_lock);
#endif
    memset(&req, 0, sizeof req);
    command = pmd_find_command(cmd);
    if (command != NULL && command->access == PMD_COMMAND_WRITES && !(file->f_mode & FMODE_WRITE)) {
        /* As write(2) answers on a file not opened for writing, and without a line. */
        result = -EBADF;
    } else if (command != NULL) {
        result = pmd_command_run(command, &req, arg);
    } else {
        pmd_log_debug("pmd_dev IOCtl command unknown \n");
        result = 0;
    }
#ifndef PMD_TEST_UNSERIALISED_REQUESTS
    mutex_unlock(&pmd_lock);
#endif
    return result;
}
