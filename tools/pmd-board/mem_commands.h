// mem: the board's user memory (user_memory.h) read, and written with bytes or with a record's
// fields, for `ioctl NUMBER ADDRESS` to hand the driver.
#pragma once

#include "board_commands.h"

namespace board {

command_status cmd_mem(command_context &ctx, const words &w);

} // namespace board
