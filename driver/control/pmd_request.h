/* What the commands of laser_dev share: the per-request storage, the buffer procedure and the
 * command table entry. */
#ifndef PMD_CONTROL_PMD_REQUEST_H
#define PMD_CONTROL_PMD_REQUEST_H

#include "../platform/kernel_types.h"
#include "pmd_ioctl.h"

/* A command's steps: arg as the caller gave it, the request's cleared data buffer of
 * PMD_IOCTL_DATA_MAX bytes. The result is the ioctl's. */
typedef long (*pmd_command_fn)(unsigned long arg, uint8_t *data);

struct pmd_command {
    unsigned int number;
    pmd_command_fn run;
};

enum pmd_buffer_direction {
    PMD_BUFFER_WRITE, /* len bytes from buf into the data buffer, then the backend */
    PMD_BUFFER_READ,  /* the backend, then len bytes of the data buffer out to buf */
};

/* A command that moves len data bytes. check, when set, runs after the record has been copied
 * in, and a non-zero result ends the request with it before any data moves. */
struct pmd_buffer_command {
    enum pmd_buffer_direction direction;
    int (*check)(const pmd_ioctl_rec *rec);
    int (*backend)(const pmd_ioctl_rec *rec, uint8_t *data, uint16_t len);
};

PMD_C_BEGIN
long pmd_buffer_procedure(unsigned long arg, uint8_t *data, const struct pmd_buffer_command *cmd);

/* Command groups, each a table ending in a zero number. */
extern const struct pmd_command pmd_optics_commands[];
extern const struct pmd_command pmd_i2c_commands[];
PMD_C_END

static inline void __user *pmd_user_ptr(unsigned long address)
{
    return (void __user *)address;
}

static inline void __user *pmd_rec_buf(const pmd_ioctl_rec *rec)
{
    return (void __user *)(uintptr_t)rec->buf;
}

#endif
