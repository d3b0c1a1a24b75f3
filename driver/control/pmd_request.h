/* What the commands of laser_dev share: the per-request storage, the command table's rows and
 * the procedure that makes a row's copies and calls. */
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

/* What moves between the caller and the driver, in this order:
 *   NOTHING    the action runs; arg is not read
 *   ARG        the action gets arg as the caller passed it
 *   WORD_OUT   the getter's 32-bit value goes out to arg (4 bytes, whatever the number's size)
 *   BUFFER_IN  the record in from arg, the check, len bytes of buf into data, the backend
 *   BUFFER_OUT the record in, the check, the backend, len bytes of data out to buf
 *   VALUE_IN   the record in, 4 bytes of buf into value, the check, the backend
 *   VALUE_OUT  the record in, the check, the backend, value out to 4 bytes of buf
 * len is the record's, at most PMD_IOCTL_DATA_MAX. A copy that leaves bytes behind ends the
 * request with their count, a check or backend that fails with its result. */
enum pmd_copies {
    PMD_COPY_NOTHING,
    PMD_COPY_ARG,
    PMD_COPY_WORD_OUT,
    PMD_COPY_BUFFER_IN,
    PMD_COPY_BUFFER_OUT,
    PMD_COPY_VALUE_IN,
    PMD_COPY_VALUE_OUT,
};

/* What a command may change. One that changes the PMD, a host file, the register file image or
 * the firmware needs a file opened for writing; one that only reads is open to readers. */
enum pmd_command_access {
    PMD_COMMAND_READS,
    PMD_COMMAND_WRITES,
};

/* One command: its number, what it may change, its copies and what it calls. Only the calls its copies use are
 * set: action (NOTHING; none for a command that does nothing), with_arg (ARG), getter
 * (WORD_OUT), or the record commands' backend and optional check. */
struct pmd_command {
    unsigned int number;
    enum pmd_command_access access;
    enum pmd_copies copies;
    int (*action)(void);
    int (*with_arg)(unsigned long arg);
    uint32_t (*getter)(void);
    int (*check)(struct pmd_request *req);
    int (*backend)(struct pmd_request *req, uint16_t len);
};

PMD_C_BEGIN
/* Row i is command number i; a row of no number is one this driver does not serve. */
extern const struct pmd_command pmd_commands[PMD_IOCTL_COUNT];

/* The command's copies and calls, for arg as the caller passed it. The result is the ioctl's. */
long pmd_command_run(const struct pmd_command *cmd, struct pmd_request *req, unsigned long arg);

/* The backends and checks of the record commands, by group. */
int pmd_i2c_write_backend(struct pmd_request *req, uint16_t len);
int pmd_i2c_read_backend(struct pmd_request *req, uint16_t len);
int pmd_file_write_backend(struct pmd_request *req, uint16_t len);
int pmd_file_read_backend(struct pmd_request *req, uint16_t len);
int pmd_file_reg_find(struct pmd_request *req);
int pmd_file_reg_write_backend(struct pmd_request *req, uint16_t len);
int pmd_file_reg_read_backend(struct pmd_request *req, uint16_t len);
int pmd_set_msg_check(struct pmd_request *req);
int pmd_get_msg_check(struct pmd_request *req);
int pmd_msg_backend(struct pmd_request *req, uint16_t len);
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
