// The board's commands. Each control-device command is one ioctl on laser_dev, made as a user
// program would make it, with its buffers in user space.
#pragma once

#include <string>
#include <vector>

namespace host {
class open_file;
}

namespace board {

enum class command_status { ok, failed, usage };

struct command_context {
    host::open_file *laser_dev;
};

// Runs one command given as words; prints its output, and on failure what failed, on stderr.
command_status run_command(command_context &ctx, const std::vector<std::string> &words);
// The commands, for --help and the help command.
const char *command_help();

} // namespace board
