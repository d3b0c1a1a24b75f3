// What the board's parts tell each other.
#pragma once

namespace host {

void gpio_reset();
void gpio_power_on_state(unsigned gpio, int state);
// The PMD's reset input follows the reset GPIO's logical state.
void board_pmd_reset_line(bool active);
// The interrupt thread brackets each handler's run with these: the GPON callback that the
// handler queues through the stack's wrapper starts once the handler has returned.
void gpon_interrupt_enter();
void gpon_interrupt_exit();

} // namespace host
