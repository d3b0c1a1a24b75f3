// download, file and regfile: the firmware download, the two host files and the calibration
// file's values, each one ioctl on laser_dev.
#pragma once

#include "command.h"

namespace tools {

command_status cmd_download(command_context &ctx, const words &w);
command_status cmd_file(command_context &ctx, const words &w);
command_status cmd_regfile(command_context &ctx, const words &w);

} // namespace tools
