// The board's commands. Each control-device command is one ioctl on laser_dev, made as a user
// program would make it, with its buffers in user space.
#pragma once

#include <string>
#include <vector>

namespace board {

enum class command_status { ok, failed, usage };

using words = std::vector<std::string>;

struct command_context {
    int laser_dev; // descriptor of the open device
};

// Runs one command given as words; prints its output, and on failure what failed, on stderr.
command_status run_command(command_context &ctx, const words &w);
// The commands, for --help and the help command.
const char *command_help();

// For the commands: a usage message, then status usage; what failed with the request's
// result, then status failed.
command_status usage_error(const std::string &message);
command_status command_failed(const std::string &what, long result);

} // namespace board
