// pmdctl's options, as CLI11 reads them: the device, read-only, and the options both tools take.
#pragma once

#include <string>

#include "driver/control/pmd_ioctl.h"
#include "tools/pmd-board/tool_cli.h"

namespace pmdctl {

struct command_line : board::script_sources {
    std::string device = "/dev/" PMD_DEV_NAME;
    bool read_only = false;
};

// Reads argv into cl, the words after the options included (a command, as pmd-board takes
// them). Empty, or what is wrong, in the tool's words ("unknown option --x"); with help or
// version set the rest is not looked at.
std::string parse_command_line(int argc, char **argv, command_line &cl, bool *help, bool *version);

} // namespace pmdctl
