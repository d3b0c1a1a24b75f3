/* What the module says of itself, for every platform that loads it. C and C++. */
#ifndef PMD_CORE_PMD_MODULE_H
#define PMD_CORE_PMD_MODULE_H

#define PMD_MODULE_NAME "pmd_dev"
#define PMD_MODULE_DESCRIPTION "Pmd Device driver"
/* The id the driver's lines carry to the board's log facility. */
#define PMD_LOG_ID 37u

#endif
