// tick: time on the board's virtual clock, with the timers that fall due and the work they wake.
#pragma once

#include "tools/command_layer/command.h"

namespace pmd_board {

tools::command_status cmd_tick(tools::command_context &ctx, const tools::words &w);

} // namespace pmd_board
