/* Kernel threads and wait queues.
 *
 * A thread is created asleep and starts at wake_up_process. kthread_stop asks it to stop,
 * wakes it and returns its result once it has ended. A thread waits in the kernel's usual way:
 * prepare_to_wait puts it on the queue and marks it sleeping, the caller checks its condition,
 * schedule sleeps unless a wake-up has marked it running since; so a wake-up that comes
 * between the check and the sleep is not lost. */
#ifndef PMD_PLATFORM_KERNEL_THREAD_H
#define PMD_PLATFORM_KERNEL_THREAD_H

#include "kernel_err.h"
#include "kernel_sync.h"
#include "kernel_types.h"

struct task_struct;

#define TASK_RUNNING 0
#define TASK_INTERRUPTIBLE 1
#define TASK_UNINTERRUPTIBLE 2
#define TASK_NORMAL (TASK_INTERRUPTIBLE | TASK_UNINTERRUPTIBLE)

typedef struct __wait_queue {
    unsigned int flags;
    struct task_struct *task;
    union {
        long long align;
        void *words[8];
    } impl; /* the platform's entry on the queue lives here; zero before the first wait */
} wait_queue_t;

typedef struct __wait_queue_head {
    union {
        long long align;
        unsigned char bytes[48];
    } lock; /* the platform's queue lock lives here */
    wait_queue_t *first;
    const char *name;
} wait_queue_head_t;

PMD_C_BEGIN
struct task_struct *kthread_create_on_node(int (*threadfn)(void *data), void *data, int node,
                                           const char namefmt[], ...)
    __attribute__((format(printf, 4, 5)));
int wake_up_process(struct task_struct *task);
int kthread_stop(struct task_struct *task);
int kthread_should_stop(void);
struct task_struct *get_current(void);

void __init_waitqueue_head(wait_queue_head_t *q, const char *name, struct lock_class_key *key);
void prepare_to_wait(wait_queue_head_t *q, wait_queue_t *wait, int state);
void finish_wait(wait_queue_head_t *q, wait_queue_t *wait);
void schedule(void);
void __wake_up(wait_queue_head_t *q, unsigned int mode, int nr_exclusive, void *key);
PMD_C_END

#define wake_up_interruptible(q) __wake_up(q, TASK_INTERRUPTIBLE, 1, NULL)

/* Interruptible wait until condition holds. Kernel threads take no signals here, so the wait
 * ends only by the condition. */
#define wait_event_interruptible(wq, condition)                                                    \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            wait_queue_t pmd_wait_ = {0, get_current(), {0}};                                      \
            for (;;) {                                                                             \
                prepare_to_wait(&(wq), &pmd_wait_, TASK_INTERRUPTIBLE);                            \
                if (condition)                                                                     \
                    break;                                                                         \
                schedule();                                                                        \
            }                                                                                      \
            finish_wait(&(wq), &pmd_wait_);                                                        \
        }                                                                                          \
    } while (0)

#endif
