/* The GPON stack module. It keeps the PMD callback and, when the wrapper is called from the PMD
 * alarm interrupt, calls it later from a context that may sleep. */
#ifndef PMD_PLATFORM_GPON_STACK_H
#define PMD_PLATFORM_GPON_STACK_H

#include "kernel_types.h"

typedef int (*pmd_gpon_callback_t)(void);

PMD_C_BEGIN
int p_handle_assign_pmd_callback(pmd_gpon_callback_t callback);
int _pmd_gpon_isr_wrapper(int irq, unsigned long param);
PMD_C_END

#endif
