/* Module load and unload.
 *
 * pmd_dev_init brings the PMD up and publishes the driver: board check, GPON board flag,
 * alarm hook-up, PMD reset release, PMD CPU reset release, then the request lock, laser_dev, the
 * 60-second timer and the worker thread. It returns 0, or the failure value of the step that failed after undoing
 * what was done with pmd_dev_exit (a failed board check has nothing to undo).
 *
 * pmd_dev_exit acts only on what exists, so it is correct after any prefix of the load. */
#ifndef PMD_CORE_PMD_DEV_H
#define PMD_CORE_PMD_DEV_H

#include "../platform/kernel_types.h"

#define PMD_OPTICS_TYPE_PMD 2u
#define PMD_SYSTEM_ATTR_LEN 52u
#define PMD_DEV_MINOR_COUNT 256u

PMD_C_BEGIN
int pmd_dev_init(void);
void pmd_dev_exit(void);
PMD_C_END

#endif
