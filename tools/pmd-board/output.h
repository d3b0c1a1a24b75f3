// Where the board prints: command output on stdout, the kernel log and messages on stderr,
// colour only where it is wanted, and the driver's lines shown up to the session's level.
#pragma once

#include <cstdio>
#include <string>

namespace board {

enum class colour_mode { automatic, always, never };

// automatic: colour on a terminal, unless NO_COLOR is set or TERM is dumb.
void output_set_colour(colour_mode mode);
// The text as it should go to the stream: escape sequences kept only where colour is on.
std::string for_stream(FILE *stream, const std::string &text);
void print_out(const std::string &text);
void print_err(const std::string &text);
// False once a write to stdout has failed (a full disk, a closed pipe).
bool output_ok();

// The driver's lines shown on stderr: up to this log level (host::log_level_*). The driver's
// log facility always has all its lines on, so the kernel log keeps them for dmesg and for the
// report of a failed command even when none are shown.
void output_set_log_level(int level);
int output_log_level();
// A printk's text as the board mirrors it to stderr: shown or not by its level.
void mirror_kernel_log(const std::string &text);

} // namespace board
