// What the tools' command lines share: what -c, -f, -k and --color set, a script file read,
// CLI11's refusals in the tools' words.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "script.h"
#include "session.h"

// The lines of --help for -c, -f, -k, -y and -j, which both tools take (script_options.h).
#define SCRIPT_OPTIONS_HELP                                                                              \
    "  -c, --command CMDS     commands to run, separated by ';' (repeatable)\n"                           \
    "  -f, --script FILE      commands to run, one or more a line (repeatable)\n"                         \
    "  -k, --keep-going       run on past a failed command (a script stops at the first)\n"               \
    "  -y, --yes              do what a command would ask about first: on a terminal a command\n"         \
    "                         that replaces a file or downloads the firmware says what it will\n"          \
    "                         do and asks; a script never asks, and a calibration file write\n"            \
    "                         of another length than the driver's is refused there without -y\n"          \
    "  -j, --json             each command prints one JSON object, a line of its own: where,\n"           \
    "                         command (its words), status (ok, failed, usage), error, output\n"           \
    "                         (its text) and its decoded fields; no colour anywhere\n"

namespace tools {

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

// The options both tools take for their commands and how they run: -c, -f, -k, -y, -j and
// --color, a row each, which pmd-board hands to CLI11 (script_options.h) and pmdctl to its own
// parser. Each takes effect where it stands among the options, in the order given.
struct script_option {
    char short_name;       // 0 for none
    const char *long_name; // without its dashes; aliases after a ',' ("color,colour")
    bool takes_value;
    void (*apply)(script_sources &s, const std::string &value);
};
struct script_option_table {
    const script_option *first;
    size_t count;
};
script_option_table script_options();

// A script file's text; the error names what is wrong with the file.
std::string read_script(const std::string &path, std::string *error);
// CLI11's own words for what it refused (its exception's what()), in the tools' form.
std::string parse_error_text(const std::string &what);
// The words after the options: one word is split as -c splits it ('reg read REG; bus'); more
// are the words of one command as the shell gave them. Their source is "args".
script_parse commands_of_arguments(const std::vector<std::string> &words);
// --color WHEN taken: empty, or what is wrong with WHEN.
std::string set_colour_option(const std::string &when);

} // namespace tools
