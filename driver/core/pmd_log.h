/* The driver's log convention: each line asks the facility whether log id 37 is enabled at the
 * line's level, and is written as one printk only if it is. Whether a line is written never
 * changes what the caller does. The function-name field is the C function that logs, so each
 * named step of a larger operation lives in a function of its own name. */
#ifndef PMD_CORE_PMD_LOG_H
#define PMD_CORE_PMD_LOG_H

#include "../platform/kernel_log.h"
#include "../platform/vorn_log.h"
#include "pmd_module.h"

#define PMD_LOG_LEVEL_ERROR 0u
#define PMD_LOG_LEVEL_DEBUG 3u

#define PMD_ESC "\033"

/* Yellow on red: name, function in 10 columns, source line, message, colour reset. */
#define pmd_log_error(fmt, ...)                                                                    \
    do {                                                                                           \
        const struct vornLog_record *pmd_rec_ =                                                    \
            vornLog_logIsEnabled(PMD_LOG_ID, PMD_LOG_LEVEL_ERROR);                                 \
        if (pmd_rec_ != NULL)                                                                      \
            printk(PMD_ESC "[0;33;41m[ERROR %s] %-10s,%d: " fmt PMD_ESC "[0m\n", pmd_rec_->name,  \
                   __func__, __LINE__ __VA_OPT__(, ) __VA_ARGS__);                                 \
    } while (0)

/* Magenta: name, function in 10 columns, message, colour reset. */
#define pmd_log_debug(fmt, ...)                                                                    \
    do {                                                                                           \
        const struct vornLog_record *pmd_rec_ =                                                    \
            vornLog_logIsEnabled(PMD_LOG_ID, PMD_LOG_LEVEL_DEBUG);                                 \
        if (pmd_rec_ != NULL)                                                                      \
            printk(PMD_ESC "[0;35m[DBG %s] %-10s: " fmt PMD_ESC "[0m\n", pmd_rec_->name,          \
                   __func__ __VA_OPT__(, ) __VA_ARGS__);                                           \
    } while (0)

#endif
