// What the tools' command lines share: what -c, -f, -k and --color set, a script file read,
// CLI11's refusals in the tools' words.
#pragma once

#include <string>
#include <vector>

#include "script.h"
#include "session.h"

namespace board {

// The commands a command line gives and how they run, and the first thing wrong with it.
struct script_sources {
    std::vector<script_command> commands;
    bool have_commands = false;
    session_settings session;
    std::string error; // the first thing wrong, in the order given

    void note(const std::string &why)
    {
        if (error.empty())
            error = why;
    }
    void add(const script_parse &parsed)
    {
        note(parsed.error);
        commands.insert(commands.end(), parsed.commands.begin(), parsed.commands.end());
        have_commands = true;
    }
};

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
