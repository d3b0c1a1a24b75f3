// A session's commands: a script checked whole before any of it runs, or lines of input run as
// they arrive; what a failed command tells, with the driver's own error lines of that command; a
// command on laser_dev refused while no descriptor of it is open; where a script stops.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "board_commands.h"
#include "script.h"

namespace board {

constexpr int exit_ok = 0;
constexpr int exit_command_failed = 1;
constexpr int exit_usage = 2;
constexpr int exit_not_loaded = 3;

struct session_settings {
    bool keep_going = false; // run on past a failed command
};

// Where a command or a load begins, for what its failure tells: the kernel log's count of
// printk calls, and the board's record of file calls starts afresh.
struct report_mark {
    uint64_t log = 0;
};
report_mark report_begin();
// Why, as far as the platform and the driver said, since the mark, as "; "-joined parts: each
// file call that failed, and that no open of the same file got past later, with the host's
// file and the errno ("read /root/data/pmd_reg: -21 EISDIR (Is a directory)"); then the
// driver's error lines as "function: message", or, when it wrote none and the result itself
// says nothing (-1), its last debug lines. Empty when nothing said anything.
std::string report_since(const report_mark &mark, bool result_says_nothing);

// Checks every command (words, numbers and names), telling what is wrong with each that is:
// exit_ok, or exit_usage.
int check_script(command_context &ctx, const std::vector<script_command> &commands);

// Checks every command (words, numbers and names) and runs none when one is wrong; then runs
// them in order, stopping at the first that fails unless keep_going. The exit status.
int run_script(command_context &ctx, const std::vector<script_command> &commands, const session_settings &s);

// Lines of input, each read, checked and run before the next is read: a wrong line stops the
// session with status 2, a failed command with status 1 unless keep_going. On a terminal each
// line is prompted for, with line editing where the board has it, and nothing stops the session
// but the end of input.
int run_input(command_context &ctx, FILE *in, bool terminal, const session_settings &s);

} // namespace board
