/* The PMD alarm path. pmd_isr runs in hard interrupt context and hands the event to the GPON
 * stack module when the board runs it; the stack later calls pmd_isr_callback from a context
 * that may sleep, which acknowledges the alarm on the PMD and re-enables the line. */
#ifndef PMD_CORE_PMD_ALARM_H
#define PMD_CORE_PMD_ALARM_H

#include "../platform/kernel_types.h"

PMD_C_BEGIN
int pmd_isr(int irq, unsigned long param);
int pmd_isr_callback(void);
PMD_C_END

#endif
