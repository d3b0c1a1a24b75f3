// What a word being typed may become, by the command it belongs to and its place there: the
// shell's tab completion and, through --complete-command, bash's completion of -c.
#pragma once

#include <string>
#include <vector>

#include "command.h"

namespace tools {

// The words that the command `before` (its words before the one being typed; none for its
// first) takes next and that start with prefix, in order: command words, sub-commands, client
// and file names, the host's files (source FILE, file write's @PATH), and names of the register database (blocks, registers, and a register's fields
// once it is typed).
std::vector<std::string> complete_word(const words &before, const std::string &prefix);

// The same for the last word of a line of commands as typed (after its last ';').
std::vector<std::string> complete_line(const std::string &line);

} // namespace tools
