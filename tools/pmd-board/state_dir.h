// Where the board keeps what lasts between runs (its root, the shell's history): the user's own
// state directory, never one that other users share.
#pragma once

#include <string>

namespace board {

// $XDG_STATE_HOME/pmd-board, else ~/.local/state/pmd-board with ~ from $HOME or, without it,
// the user's home in the password database. Empty, with *error saying why, when the user has no
// home at all.
std::string state_dir(std::string *error = nullptr);

} // namespace board
