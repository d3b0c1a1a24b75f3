// expect: a script tests what it saw, without a JSON reader. A failed expect is a failed
// command, told with its line, so that the run's exit status says so.
#pragma once

#include "commands.h"

namespace tools {

// expect reg REG VALUE | expect field REG.FIELD VALUE | expect msg ID INDEX VALUE (word INDEX,
// from 0, of get message ID) | expect ok|failed|usage COMMAND... (the command's status).
command_status cmd_expect(command_context &ctx, const words &w);
command_forms expect_forms();

} // namespace tools
