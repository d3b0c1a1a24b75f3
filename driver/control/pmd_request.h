/* What the commands of laser_dev share: the per-request storage, the command table's rows and
 * the buffer procedure. */
#ifndef PMD_CONTROL_PMD_REQUEST_H
#define PMD_CONTROL_PMD_REQUEST_H

#include "../pmd_access/ru_database.h"
#include "../platform/kernel_types.h"
#include "pmd_ioctl.h"

/* Everything one request owns, cleared at its start and gone at its end: nothing of a request
 * outlives it, and nothing is kept per open file. */
struct pmd_request {
    pmd_ioctl_rec rec;                /* the caller's record, as copied in */
    union {
        uint8_t data[PMD_IOCTL_DATA_MAX]; /* what moves between the caller's buf and the backend */
        uint16_t words[PMD_IOCTL_DATA_MAX / 2]; /* the same bytes as a message's data words */
    };
    /* The register-file commands' register, as found by its address, and its value. */
    const ru_block_rec *block;
    const ru_reg_rec *reg;
    uint32_t value;
};

/* A command's steps, given arg as the caller passed it. The result is the ioctl's. */
typedef long (*pmd_command_fn)(struct pmd_request *req, unsigned long arg);

/* Row i of the command table is command number i; a row whose run is null is a number this
 * driver does not serve, and answers as an unknown command. */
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
    int (*check)(const struct pmd_request *req);
    int (*backend)(struct pmd_request *req, uint16_t len);
};

PMD_C_BEGIN
extern const struct pmd_command pmd_commands[PMD_IOCTL_COUNT];

long pmd_buffer_procedure(struct pmd_request *req, unsigned long arg, const struct pmd_buffer_command *cmd);

/* The commands, by group. */
long pmd_ioctl_nop(struct pmd_request *req, unsigned long arg);
long pmd_ioctl_init_tx_power(struct pmd_request *req, unsigned long arg);
long pmd_ioctl_init_rx_power(struct pmd_request *req, unsigned long arg);
long pmd_ioctl_get_rx_optical_pwr(struct pmd_request *req, unsigned long arg);
long pmd_ioctl_get_tx_optical_pwr(struct pmd_request *req, unsigned long arg);
long pmd_ioctl_get_init_params(struct pmd_request *req, unsigned long arg);
long pmd_ioctl_get_laser_temp(struct pmd_request *req, unsigned long arg);
long pmd_ioctl_i2c_write(struct pmd_request *req, unsigned long arg);
long pmd_ioctl_i2c_read(struct pmd_request *req, unsigned long arg);
long pmd_ioctl_file_write(struct pmd_request *req, unsigned long arg);
long pmd_ioctl_file_read(struct pmd_request *req, unsigned long arg);
long pmd_ioctl_sw_download(struct pmd_request *req, unsigned long arg);
long pmd_ioctl_file_reg_write(struct pmd_request *req, unsigned long arg);
long pmd_ioctl_file_reg_read(struct pmd_request *req, unsigned long arg);
long pmd_ioctl_set_msg(struct pmd_request *req, unsigned long arg);
long pmd_ioctl_get_msg(struct pmd_request *req, unsigned long arg);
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
