// The board's commands. Each control-device command is one ioctl on laser_dev, made as a user
// program would make it, with its buffers in user space.
#pragma once

#include <string>
#include <vector>

namespace board {

enum class command_status { ok, failed, usage };

using words = std::vector<std::string>;

struct command_context {
    int laser_dev = -1;      // descriptor of the open device
    bool check_only = false; // read and check the words, names included, and do nothing
};

// Runs one command given as words, or with check_only only checks it: status usage for words
// that are no command, failed for a command that ran and failed. Its output goes to stdout; the
// why of a usage or a failure is kept for the caller (take_command_message).
command_status run_command(command_context &ctx, const words &w);
// The commands, for --help and the help command.
const char *command_help();
// Every command's first word, for completion.
std::vector<std::string> command_verbs();

// For the commands: the usage message, then status usage; what failed with the request's result
// (-1: the driver failed it; another negative number: an errno; positive: bytes not copied),
// then status failed; a failure told in words.
command_status usage_error(const std::string &message);
command_status command_failed(const std::string &what, long result);
command_status command_failed(const std::string &why);
// What the last usage_error or command_failed said, taken once.
std::string take_command_message();
// A request's result in words: "failed (-1)", "-16 EBUSY (Device or resource busy)", "4 bytes not
// copied".
std::string result_text(long result);
// A command number as the ioctl commands name it: "ioctl 0x400C4F0C".
std::string ioctl_label(uint64_t number);
// A negative errno in words, as a kernel's caller sees it: "-16 EBUSY (Device or resource busy)".
std::string errno_text(long result);

} // namespace board
