// Where a tool keeps what lasts between runs (the board's root, the shell's history): the user's
// own state directory, named after the tool (program_name), never one that other users share.
#pragma once

#include <string>

namespace tools {

// $XDG_STATE_HOME/TOOL, else ~/.local/state/TOOL with ~ from $HOME or, without it, the home that
// the lookup set below finds. Empty, with *error saying why, when the user has no home at all.
std::string state_dir(std::string *error = nullptr);

// Where a user without HOME has a home: the board looks it up in the password database
// (password_home.h). A tool that sets none (pmdctl, whose static build would carry the C
// library's whole name service for it) keeps no state for such a user.
void state_dir_set_home_lookup(std::string (*lookup)());

} // namespace tools
