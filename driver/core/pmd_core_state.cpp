/*
 * Storage only: pmd_dev_init sets up the lock, queue and timer before use.
 */
#include "pmd_core_state.h"

int32_t gpon_board_type;
struct mutex pmd_lock;
struct timer_list periodic_timer;
struct task_struct *pmd_timer_thread;
int32_t pmd_thread_sched;
wait_queue_head_t pmd_thread_event;
