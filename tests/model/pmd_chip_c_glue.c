/*
 * Two callbacks receive the log through the chip's ctx pointer and append one record each by way
 * of note.
 */
#include "tests/model/pmd_chip_c_glue.h"

static void note(struct pmd_c_log *log, struct pmd_c_heard heard)
{
    /* A ninth record is dropped yet still counted: count becomes 9 and the first eight stay. */
    if (log->count < PMD_C_LOG_MAX)
        log->heard[log->count] = heard;
    log->count++;
}

static void heard_alarm(void *ctx, int asserted)
{
    note(ctx, (struct pmd_c_heard){.is_frame = 0, .level = asserted});
}

static void heard_frame(void *ctx, uint8_t client, int is_read, uint32_t offset, const uint8_t *data,
                        size_t len)
{
    (void)data;
    note(ctx, (struct pmd_c_heard){.is_frame = 1, .is_read = is_read, .client = client, .offset = offset, .len = len});
}

void pmd_c_wire(struct pmd_chip *chip, struct pmd_c_log *log)
{
    /* Both callbacks use ctx as the log unchecked, so it must outlive the wiring. */
    chip->ctx = log;
    chip->alarm_changed = heard_alarm;
    chip->frame_taken = heard_frame;
}
