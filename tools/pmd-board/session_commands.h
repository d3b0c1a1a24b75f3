// insmod, rmmod, open and close: the driver's module and the session's descriptors of laser_dev,
// loaded, unloaded, opened and closed within one session. The commands on laser_dev use the
// descriptor opened last.
#pragma once

#include <string>

#include "host/module_loader.h"
#include "tools/command_layer/command.h"

namespace pmd_board {

struct session_setup {
    std::string module;       // the driver module insmod loads
    host::insmod_hooks hooks; // run at each load of the session, as its options ask
    unsigned i2c_khz = 100;   // the bus clock a load's bus cost is told at
};

void session_configure(const session_setup &setup);
// Opens laser_dev's minor 0 as the session's first descriptor, once the boot has loaded the
// driver, and makes the session's device the context's: the descriptor, or a negative errno.
int session_open_first(tools::command_context &ctx);
// The end of the session: closes every descriptor still open, then unloads the driver when it
// is loaded. rmmod's result, 0 when nothing was loaded.
int session_end(tools::command_context &ctx);

tools::command_status cmd_insmod(tools::command_context &ctx, const tools::words &w);
tools::command_status cmd_rmmod(tools::command_context &ctx, const tools::words &w);
tools::command_status cmd_open(tools::command_context &ctx, const tools::words &w);
tools::command_status cmd_close(tools::command_context &ctx, const tools::words &w);

} // namespace pmd_board
