// A session's commands: a script checked whole before any of it runs, or lines of input run as
// they arrive; what a failed command tells, with the driver's own error lines of that command; a
// command on the device refused while the device can take none; where a script stops.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "script.h"

namespace tools {

constexpr int exit_ok = 0;
constexpr int exit_command_failed = 1;
constexpr int exit_usage = 2;
constexpr int exit_not_loaded = 3;

struct session_settings {
    bool keep_going = false; // run on past a failed command
    bool assume_yes = false; // -y: a command that would ask goes on as if answered yes
};

// Checks every command (words, numbers and names), telling what is wrong with each that is:
// exit_ok, or exit_usage.
int check_script(command_context &ctx, const std::vector<script_command> &commands, const session_settings &s);

// Checks every command (words, numbers and names) and runs none when one is wrong; then runs
// them in order, stopping at the first that fails unless keep_going. The exit status.
int run_script(command_context &ctx, const std::vector<script_command> &commands, const session_settings &s);

// Lines of input, each read, checked and run before the next is read: a wrong line stops the
// session with status 2, a failed command with status 1 unless keep_going. On a terminal each
// line is prompted for, with line editing where the board has it, and nothing stops the session
// but the end of input.
int run_input(command_context &ctx, FILE *in, bool terminal, const session_settings &s);

} // namespace tools
