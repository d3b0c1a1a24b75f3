// The commands on the control device, the same in every tool: i2c, optics, ioctl (raw and with
// a record), download, file, regfile, msg, regmap and reg, a row each way of calling them. Each
// request is one ioctl on the context's device.
#pragma once

#include "command.h"

namespace tools {

command_table device_command_table();

} // namespace tools
