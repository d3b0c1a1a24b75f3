// What the board's parts tell each other.
#pragma once

namespace host {

void gpio_reset();
void gpio_power_on_state(unsigned gpio, int state);
// The PMD's reset input follows the reset GPIO's logical state.
void board_pmd_reset_line(bool active);

} // namespace host
