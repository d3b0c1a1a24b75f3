// What the tools' command lines share: a script file read, CLI11's refusals in the tools' words,
// the --color option.
#pragma once

#include <string>
#include <vector>

#include "script.h"

namespace board {

// A script file's text; the error names what is wrong with the file.
std::string read_script(const std::string &path, std::string *error);
// CLI11's own words for what it refused (its exception's what()), in the tools' form.
std::string parse_error_text(const std::string &what);
// The words after the options: one word is split as -c splits it ('reg read REG; bus'); more
// are the words of one command as the shell gave them. Their source is "args".
script_parse commands_of_arguments(const std::vector<std::string> &words);
// --color WHEN taken: empty, or what is wrong with WHEN.
std::string set_colour_option(const std::string &when);

} // namespace board
