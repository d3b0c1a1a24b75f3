// mem: the board's user memory (user_memory.h) read, and written with bytes or with a record's
// fields, for `ioctl NUMBER ADDRESS` to hand the driver.
#pragma once

#include "tools/command_layer/command.h"

namespace pmd_board {

tools::command_status cmd_mem(tools::command_context &ctx, const tools::words &w);

} // namespace pmd_board
