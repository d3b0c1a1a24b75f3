// regmap and reg: the register database, and the PMD's registers by name.
#pragma once

#include "board_commands.h"

namespace board {

command_status cmd_regmap(command_context &ctx, const words &w);
command_status cmd_reg(command_context &ctx, const words &w);

} // namespace board
