#include "pmd_control.h"

#include "../core/pmd_core_state.h"
#include "../core/pmd_log.h"
#include "../platform/c_library.h"
#include "pmd_request.h"

const struct file_operations pmd_file_ops = {
    .owner = THIS_MODULE,
    .unlocked_ioctl = pmd_dev_file_ioctl,
    .open = pmd_dev_file_open,
    .release = pmd_dev_file_release,
};

/* The commands by group; the file, register-file and message commands join as a group. */
static const struct pmd_command *const pmd_command_groups[] = {
    pmd_optics_commands,
    pmd_i2c_commands,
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
static pmd_command_fn pmd_find_command(unsigned int cmd)
{
    for (unsigned int g = 0; g < sizeof pmd_command_groups / sizeof pmd_command_groups[0]; g++) {
        for (const struct pmd_command *c = pmd_command_groups[g]; c->run != NULL; c++) {
            if (c->number == cmd)
                return c->run;
        }
    }
    return NULL;
}

long pmd_dev_file_ioctl(struct file *file, unsigned int cmd, unsigned long arg)
{
    uint8_t data[PMD_IOCTL_DATA_MAX];
    pmd_command_fn run;
    long result;

    (void)file;
    /* Taken before the command is looked at: every request, even an unknown one, waits for the
     * one that runs. */
    mutex_lock(&pmd_lock);
    memset(data, 0, sizeof data);
    run = pmd_find_command(cmd);
    if (run != NULL) {
        result = run(arg, data);
    } else {
        pmd_log_debug("pmd_dev IOCtl command unknown \n");
        result = 0;
    }
    mutex_unlock(&pmd_lock);
    return result;
}
