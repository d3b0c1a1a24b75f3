// The commands on the control device, the same in every tool: i2c, optics, ioctl (raw and with
// a record), download, file, regfile, msg, regmap and reg. Each request is one ioctl on the
// context's device.
#pragma once

#include <cstddef>

#include "command_help.h"
#include "commands.h"

namespace tools {

const command *device_commands();
size_t device_command_count();
// Their forms, for help.
command_forms device_command_forms();

} // namespace tools
