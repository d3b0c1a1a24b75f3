// The driver's error lines in a kernel log, as a failed command tells them.
#pragma once

#include <string>

namespace board {

// Appends to *errors "function: message" of a driver error line ("[ERROR PMD] function,line:
// message"), joined to what is there by "; "; any other line adds nothing.
void add_driver_error(const std::string &line, std::string *errors);

// Of a driver debug line ("[DBG PMD] function: message"), "function: message" into *text, and
// true; false for any other line, and for one with no message.
bool driver_debug_line(const std::string &line, std::string *text);

} // namespace board
