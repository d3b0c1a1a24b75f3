/* The board-support log facility. The query returns the facility's record for the id when lines
 * of that level are enabled for it, and null otherwise. */
#ifndef PMD_PLATFORM_VORN_LOG_H
#define PMD_PLATFORM_VORN_LOG_H

#include "kernel_types.h"

struct vornLog_record {
    uint32_t level;
    const char *name; /* printed in the tag of each line */
};

PMD_C_BEGIN
const struct vornLog_record *vornLog_logIsEnabled(uint32_t id, uint32_t level);
PMD_C_END

#endif
