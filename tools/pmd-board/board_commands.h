// The virtual board's own commands, beside the device commands every tool has: the kernel log
// (dmesg, log), the board (alarm, bus), the driver's module and descriptors (insmod, rmmod,
// open, close) and the virtual clock (tick).
#pragma once

#include "tools/command_layer/command.h"

namespace pmd_board {

// Makes them the tool's commands (set_tool_commands).
void use_board_commands();

} // namespace pmd_board
