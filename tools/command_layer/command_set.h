// The commands a tool offers, and the one call that runs any of them: the device commands every
// tool has (device_commands.h), the tool's own, and those of every session (echo, help, expect,
// source, exit). Help, the verbs for completion and the check of a second word all come from
// their rows (command.h).
#pragma once

#include <string>
#include <vector>

#include "command.h"

namespace tools {

// A tool's own commands beside the device commands; set once at start.
void set_tool_commands(command_table own);

// Every table of rows, in the order help shows them.
std::vector<command_table> command_tables();

// Runs one command given as words, or with check_only only checks it: status usage for words
// that are no command, failed for a command that ran and failed. Its output goes to stdout; the
// why of a usage or a failure is kept for the caller (take_command_message).
command_status run_command(command_context &ctx, const words &w);
// True for a command that works on the control device.
bool is_device_command(const std::string &verb);
// The commands, for --help and the help command; one command's forms with their examples.
std::string command_help();
std::string command_help(const std::string &verb);
// Every command's first word, for completion: the tool's own first.
std::vector<std::string> command_verbs();
// Whether expect ok|failed|usage may run the command VERB (not expect itself, nor exit or quit,
// which end the session), for expect and for what Tab offers after it.
bool expect_may_run(const std::string &verb);

} // namespace tools
