// What the tools' command lines share: their options' rows and --help, what -c, -f, -k and
// --color set, a script file read, CLI11's refusals in the tools' words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "script.h"
#include "session.h"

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

// What Tab offers for an option's value, in the bash completion each tool makes of its options
// (bash_completion.h).
enum class value_offer : uint8_t { none, file, directory, words, profile_keys, command };

// An option as its users meet it: its names, its value's word, its --help and what Tab offers.
struct option_words {
    char short_name = 0;          // 0 for none
    const char *long_names = "";  // without their dashes; aliases after a ',' ("color,colour")
    const char *value = nullptr;  // the value's word, as --help shows it (FILE); null for a flag
    const char *help = nullptr;   // --help's text, its lines split by '\n'; null: not in --help
    value_offer offers = value_offer::none;
    const char *choices = nullptr; // for value_offer::words, blank-separated
};

// --help's lines for options, as both tools lay them out: the names from the third column, the
// help from the twenty-sixth (on a line of its own after names that reach it).
std::string options_help(const std::vector<const option_words *> &options);

// The options both tools take for their commands and how they run: -c, -f, -k, -y, -j and
// --color, a row each, which pmd-board hands to CLI11 (script_options.h) and pmdctl to its own
// parser. Each takes effect where it stands among the options, in the order given.
struct script_option {
    option_words words;
    void (*apply)(script_sources &s, const std::string &value);
};
struct script_option_table {
    const script_option *first;
    size_t count;
};
script_option_table script_options();
// -V and -h, which each tool's parser answers itself.
const option_words &version_option();
const option_words &help_option();
// The shared options' rows with -V and -h, for a tool's bash completion.
std::vector<const option_words *> shared_options();
// --help's lines for the shared options: -c, -f, -k, -y and -j, which stand among each tool's
// own; and --color, -V and -h, which close the list.
std::string script_options_help();
std::string closing_options_help();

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
