// What each command takes and does, a row for each way of calling it: `help` lists them all,
// `help COMMAND` one command's with an example of each, and a misspelt second word (reg red)
// gets the closest of those its command has.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tools {

struct command_form {
    const char *verb;    // the first word
    const char *alias;   // another first word with the same row (quit for exit), or null
    const char *sub;     // the second word, alternatives split by '|', or null where it has none
    const char *shown;   // the form as help shows it: "reg read REG"
    const char *summary; // what it does
    const char *example; // a whole command, or null
    std::string (*more)(); // what help adds after the verb's forms (the driver's messages), or null
};

struct command_forms {
    const command_form *first;
    size_t count;
};

// The lines of help: each form, its summary beside it.
std::string forms_help(command_forms forms);
// help COMMAND: its forms, each with its example, then what the command adds; empty when no form
// has that verb.
std::string verb_help(const std::vector<command_forms> &all, const std::string &verb);
// The second words the verb's forms take, where every one of its forms takes one; else none.
std::vector<std::string> verb_subs(const std::vector<command_forms> &all, const std::string &verb);

} // namespace tools
