/* Module-wide state of the driver core. All of it is zero at load. */
#ifndef PMD_CORE_PMD_CORE_STATE_H
#define PMD_CORE_PMD_CORE_STATE_H

#include "../platform/kernel_sync.h"
#include "../platform/kernel_thread.h"
#include "../platform/kernel_timer.h"

PMD_C_BEGIN
/* 1 when the board runs the GPON stack; final from load step 2 on. */
extern int32_t gpon_board_type;
/* Serialises control-device requests. */
extern struct mutex pmd_lock;
extern struct timer_list periodic_timer;
extern struct task_struct *pmd_timer_thread;
/* 1 while the timer has asked for a worker cycle that the worker has not yet taken. */
extern int32_t pmd_thread_sched;
extern wait_queue_head_t pmd_thread_event;
PMD_C_END

#endif
