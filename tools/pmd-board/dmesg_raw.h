// dmesg --raw: the kernel log with each line's printk level in front of it as <N>, as dmesg -r
// shows it.
#pragma once

#include "board_commands.h"

namespace board {

// dmesg with arguments: --raw, or a usage error.
command_status cmd_dmesg_raw(command_context &ctx, const words &w);

} // namespace board
