// A command that replaces a file of the driver's or the PMD's firmware asks first, as i2c-tools'
// writes do: it says what it will do and waits for y or n on the terminal. -y answers yes for
// every command; a command from a script, or with no terminal to ask on, never asks and goes on.
#pragma once

#include <string>

#include "command.h"

namespace tools {

// True to go on: at once where the command may not ask (ctx.may_ask), else once what (a line
// saying what the command will do) has been shown with the question and the answer was y or yes.
// No, an empty line, the end of input and ^C all answer no.
bool confirmed(command_context &ctx, const std::string &what, const std::string &question);

// The command's failure when the answer was no: nothing was done.
command_status declined(const std::string &verb);

} // namespace tools
