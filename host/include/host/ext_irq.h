// External interrupt lines. A line is level-sensitive: while it is asserted and enabled, its
// handler runs on the interrupt thread, and the board masks the line at each delivery until
// ext_irq_enable turns it on again.
#pragma once

#include <cstdint>

namespace host {

void irq_set_level(int irq, bool asserted);
bool irq_enabled(int irq);
bool irq_connected(int irq);
uint64_t irq_deliveries(int irq);
// Another driver holds the line, until it lets it go.
void irq_connect_foreign(int irq);
void irq_release_foreign(int irq);
void irq_wait_idle();
bool irq_idle();
void irq_start();
void irq_stop();

} // namespace host
