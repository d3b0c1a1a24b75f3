// The board's commands. Each control-device command is one ioctl on laser_dev, made as a user
// program would make it, with its buffers in user space.
#pragma once

#include <string>
#include <vector>

namespace board {

enum class command_status { ok, failed, usage };

struct command_context {
    int laser_dev; // descriptor of the open device
};

// Runs one command given as words; prints its output, and on failure what failed, on stderr.
command_status run_command(command_context &ctx, const std::vector<std::string> &words);
// The commands, for --help and the help command.
const char *command_help();

} // namespace board
