// The GPON stack stand-in: keeps the PMD callback and runs it on its worker thread, a
// context that may sleep, after each wrapper call from the alarm interrupt.
#pragma once

#include <cstdint>

namespace host {

bool gpon_callback_assigned();
uint64_t gpon_wrapper_calls();
// The arguments of the latest wrapper call.
struct gpon_wrapper_args {
    int irq;
    unsigned long param;
};
gpon_wrapper_args gpon_last_wrapper_args();
uint64_t gpon_callback_runs();
// Runs the assigned callback as the stack's worker would, and waits for it.
int gpon_run_callback_now();
void gpon_wait_idle();
bool gpon_idle();
void gpon_start();
void gpon_stop();

} // namespace host
