// The board's kernel log on stderr: the driver's lines shown up to the session's level.
#pragma once

#include <string>

namespace pmd_board {

// The driver's lines shown on stderr: up to this log level (host::log_level_*). What the driver
// writes is the log facility's to say (the profile's log_level, debug unless told otherwise), so
// the kernel log keeps those lines for dmesg and for the report of a failed command even when
// none are shown.
void output_set_log_level(int level);
int output_log_level();
// A printk's text as the board mirrors it to stderr: shown or not by its level.
void mirror_kernel_log(const std::string &text);

} // namespace pmd_board
