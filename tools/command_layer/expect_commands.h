// What expect reads of the PMD, for a script to test what it saw without a JSON reader: a
// register or a field, a word of a get message. A failed expectation is a failed command, told
// with its line, so that the run's exit status says so. The expect command itself, with its
// `expect ok|failed|usage COMMAND...`, is every session's (command_set.h).
#pragma once

#include <string>

#include "command.h"

namespace tools {

// expect reg REG VALUE | expect field REG.FIELD VALUE: four words.
command_status expect_register(command_context &ctx, const words &w);
// expect msg ID INDEX VALUE (word INDEX, from 0, of get message ID): five words.
command_status expect_message(command_context &ctx, const words &w);
// The expectation did not hold: why, and no driver lines after it, as its reads say nothing of
// it.
command_status expectation_failed(command_context &ctx, const std::string &why);

} // namespace tools
