// pmd-board's command line, read into what the board is started with. CLI11 is read in
// command_line.cpp alone, so that no other file pays for its headers.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "host/board.h"
#include "host/board_profile.h"
#include "host/kernel_log.h"
#include "install_paths.h"
#include "reglog.h"
#include "tools/command_layer/script.h"
#include "tools/command_layer/session.h"
#include "tools/command_layer/tool_cli.h"

namespace pmd_board {

struct command_line : tools::script_sources {
    host::board_profile profile;
    host::board_options options;
    std::string root;
    bool root_given = false;
    int log_level = host::log_level_debug;
    std::string module = driver_module_path();
    std::string firmware; // --firmware: the image put in the root before the load
    bool completing = false; // --complete-command: print what the line's last word may become
    std::string complete_text;
    bool bash_completion = false; // --bash-completion: print the bash completion of these options
    std::vector<std::pair<std::string, reglog_rule>> reglog_rules;
    bool reglog_immediate = false;
};

// Applies the options in the order given, so a later --set wins over an earlier --board; what
// an option's value gets wrong goes to cl.error. Returns what the parser refused (an unknown
// option, a missing value), in this tool's words, or an empty string.
std::string parse_command_line(int argc, char **argv, command_line &cl, bool *help, bool *version);
// Every option (the hidden ones too), for the bash completion.
std::vector<const tools::option_words *> board_options();
// --help's lines for the options.
std::string options_help_text();

} // namespace pmd_board
