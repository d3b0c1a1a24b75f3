// What the tools' command lines share: a script file read, CLI11's refusals in the tools' words,
// the --color option.
#pragma once

#include <string>

namespace board {

// A script file's text; the error names what is wrong with the file.
std::string read_script(const std::string &path, std::string *error);
// CLI11's own words for what it refused (its exception's what()), in the tools' form.
std::string parse_error_text(const std::string &what);
// --color WHEN taken: empty, or what is wrong with WHEN.
std::string set_colour_option(const std::string &when);

} // namespace board
