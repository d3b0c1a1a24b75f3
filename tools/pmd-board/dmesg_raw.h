// dmesg --raw: the kernel log with each line's printk level in front of it as <N>, as dmesg -r
// shows it.
#pragma once

#include "tools/command_layer/command.h"

namespace pmd_board {

// dmesg with arguments: --raw, or a usage error.
tools::command_status cmd_dmesg_raw(tools::command_context &ctx, const tools::words &w);

} // namespace pmd_board
