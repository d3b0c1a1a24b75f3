// msg: a message with the PMD's firmware, one ioctl on laser_dev.
#pragma once

#include "board_commands.h"

namespace board {

command_status cmd_msg(command_context &ctx, const words &w);

} // namespace board
