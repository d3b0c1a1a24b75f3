// The driver's error lines in a kernel log, as a failed command tells them.
#pragma once

#include <string>
#include <vector>

namespace tools {

// Appends to *errors "function: message" of a driver error line ("[ERROR PMD] function,line:
// message"), joined to what is there by "; "; any other line adds nothing.
void add_driver_error(const std::string &line, std::string *errors);

// Of a driver debug line ("[DBG PMD] function: message"), "function: message" into *text, and
// true; false for any other line, and for one with no message.
bool driver_debug_line(const std::string &line, std::string *text);

// What a command's lines of the kernel log say of why it failed: its error lines, or, where it
// wrote none and debug lines may say why, its last few debug lines; "; "-joined, empty for none.
std::string driver_reason(const std::vector<std::string> &lines, bool debug_lines_may_say);

} // namespace tools
