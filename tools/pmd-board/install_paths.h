// Where the board finds its driver module without --module. The build tree's board takes the
// module the build made; any other copy, installed or a moved installed tree, takes the module at
// the install's place relative to its own executable, so no path of the build is baked into it.
#pragma once

#include <string>

namespace pmd_board {

std::string driver_module_path();

} // namespace pmd_board
