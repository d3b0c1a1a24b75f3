// What a command prints: its text on standard output, or under --json into the command's record
// (json_output.h), which is printed whole at its end.
#pragma once

#include <string>

#include "streams.h"

namespace tools {

void print_out(const std::string &text);

} // namespace tools
