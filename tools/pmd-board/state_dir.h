// Where a tool keeps what lasts between runs (the board's root, the shell's history): the user's
// own state directory, named after the tool (program_name), never one that other users share.
#pragma once

#include <string>

namespace board {

// $XDG_STATE_HOME/TOOL, else ~/.local/state/TOOL with ~ from $HOME or, without it,
// the user's home in the password database. Empty, with *error saying why, when the user has no
// home at all.
std::string state_dir(std::string *error = nullptr);

} // namespace board
