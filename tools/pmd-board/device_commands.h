// The commands on the control device, the same in every tool: i2c, optics, ioctl (raw and with
// a record), download, file, regfile, msg, regmap and reg. Each request is one ioctl on the
// context's device.
#pragma once

#include <cstddef>

#include "commands.h"

namespace board {

const command *device_commands();
size_t device_command_count();
// Their lines of the help.
const char *device_command_help();

} // namespace board
