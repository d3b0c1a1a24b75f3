// The user's home as the password database has it, for a board run without HOME (state_dir.h).
#pragma once

#include <string>

namespace pmd_board {

// Empty when the database has no home for the user.
std::string password_database_home();

} // namespace pmd_board
