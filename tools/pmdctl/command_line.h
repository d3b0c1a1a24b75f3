// pmdctl's command line, read without a library: the target's tool leaves CLI11 to the host's, so
// that it fits the board's flash. Options as GNU's getopt_long takes them (-d PATH, -dPATH, -kj,
// --device PATH, --device=PATH, -- to end them); the first word that is no option starts the
// command, whose words follow. The commands' options are the rows pmd-board has too
// (script_options(), tool_cli.h).
#pragma once

#include <string>
#include <vector>

#include "tools/command_layer/tool_cli.h"

namespace pmdctl {

struct command_line : tools::script_sources {
    std::string device;
    bool read_only = false;
    bool help = false;
    bool version = false;
    std::vector<std::string> rest; // the words after the options
    bool completing = false;       // --complete-command: print what the line's last word may become
    std::string complete_text;
    bool bash_completion = false;  // --bash-completion: print the bash completion of these options
};

// Reads argv[1..] into cl, each option applied as it comes; an option's value that is wrong goes
// to cl.error (script_sources::note). Returns what the parser itself refused, in the tools' words
// ("unknown option --bogus", "option -c needs a value"), or an empty string.
std::string parse_command_line(int argc, char **argv, command_line &cl);
// Every option (the hidden ones too), for the bash completion.
std::vector<const tools::option_words *> pmdctl_options();
// --help's lines for the options.
std::string options_help_text();

} // namespace pmdctl
