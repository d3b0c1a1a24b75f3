// ioctl NUMBER rec CLIENT OFFSET LEN [size=N] [fill=B] [data=B,B,...]: one raw request whose
// argument is a pmd_ioctl_rec of those fields, with a user buffer of N bytes (LEN by default)
// filled with B and led by the data bytes; the whole buffer is shown once the request returns.
#pragma once

#include "command.h"

namespace tools {

command_status cmd_ioctl_record(command_context &ctx, const words &w);

} // namespace tools
