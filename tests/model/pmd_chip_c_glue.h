/* C glue over the chip core, as a kernel board module written in C would wire it: the chip's
 * callbacks are C functions, and what they hear lands in one log in the order it happened. */
#ifndef TESTS_MODEL_PMD_CHIP_C_GLUE_H
#define TESTS_MODEL_PMD_CHIP_C_GLUE_H

#include "model/pmd_chip.h"

#define PMD_C_LOG_MAX 8u

struct pmd_c_heard {
    int is_frame; /* a frame taken, else a change of the alarm pin */
    int level;    /* the alarm pin's new level */
    int is_read;
    uint8_t client;
    uint32_t offset;
    size_t len;
};

/* count goes on past PMD_C_LOG_MAX, so that a log that overflowed shows it. */
struct pmd_c_log {
    struct pmd_c_heard heard[PMD_C_LOG_MAX];
    size_t count;
};

#ifdef __cplusplus
extern "C" {
#endif

void pmd_c_wire(struct pmd_chip *chip, struct pmd_c_log *log);

#ifdef __cplusplus
}
#endif

#endif
