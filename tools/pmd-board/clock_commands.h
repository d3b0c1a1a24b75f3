// tick: time on the board's virtual clock, with the timers that fall due and the work they wake.
#pragma once

#include "board_commands.h"

namespace board {

command_status cmd_tick(command_context &ctx, const words &w);

} // namespace board
