// What help says of the commands, from their rows (command.h): `help` lists each way of calling
// them, `help COMMAND` one command's with an example of each, and a misspelt second word (reg red)
// gets the closest of those its command has. Rows of one verb that differ only in their second
// word are one line of help (optics rx-power|tx-power|...).
#pragma once

#include <string>
#include <vector>

#include "command.h"

namespace tools {

// One line of help: the form as it shows it ("optics rx-power|tx-power|..."), what it does, and the
// requests its rows make of the control device.
struct help_form {
    std::string shown;
    std::string summary;
    std::vector<unsigned int> requests;
};
std::vector<help_form> help_forms(command_table table);

// A row as help shows it: "reg read REG".
std::string row_shown(const command_row &row);
// The lines of help: each form, its summary beside it.
std::string forms_help(command_table table);
// help COMMAND: its forms, each with its example, then what the command adds; empty when no row
// has that verb.
std::string verb_help(const std::vector<command_table> &all, const std::string &verb);
// The second words the verb's rows take, where every one of its rows takes one; else none.
std::vector<std::string> verb_subs(const std::vector<command_table> &all, const std::string &verb);
// Whether the row is of the verb, by its verb or its alias.
bool row_is_of(const command_row &row, const std::string &verb);

} // namespace tools
