// A tool's bash completion, made from its option rows (tool_cli.h) when the tool is built: its
// options and what each one's value may be, and the words of a command (within -c, and after the
// options where the tool takes a command there), which the tool itself says at each Tab
// (--complete-command), as its own shell's Tab does.
#pragma once

#include <string>
#include <vector>

#include "tool_cli.h"

namespace tools {

struct bash_completion_spec {
    std::string tool;                           // the program's name, which the completion is for
    std::vector<const option_words *> options;  // every option; those without help are not offered
    bool command_after_options = false;         // the words after the options are a command
    std::string profile_keys;                   // for value_offer::profile_keys, blank-separated
};

// The script, for bash-completion's completions directory.
std::string bash_completion(const bash_completion_spec &spec);

} // namespace tools
