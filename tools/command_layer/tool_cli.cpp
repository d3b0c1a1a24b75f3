/*
 * Turns what stands on a tool's command line into commands to run, settings for running them, help
 * text and error messages. One static table of option rows serves both parsing and help: a parser
 * calls a row's apply with the script_sources it is filling, and the same row's words go through
 * options_help. Most results gather in script_sources, where the first error noted is the one
 * kept; -j and --color instead change settings of the whole process. The error functions return
 * text rather than print it, and empty text from set_colour_option means that nothing was wrong.
 */
#include "tool_cli.h"

#include <algorithm>

#include "json_output.h"
#include "output.h"

namespace tools {

script_option_table script_options()
{
    // Static, because callers keep pointers into the rows after this returns. The lambdas capture
    // nothing, as apply is a plain function pointer; what they change per call is reached through
    // s.
    static const script_option rows[] = {
        {{'c', "command", "CMDS", "commands to run, separated by ';' (repeatable)"},
         [](script_sources &s, const std::string &v) { s.add(expand_sources(parse_typed(v, "-c"))); }},
        {{'f', "script", "FILE", "commands to run, one or more a line (repeatable)", value_offer::file},
         [](script_sources &s, const std::string &v) {
             // A read error is noted before the text is parsed, so it wins over a parse error that
             // follows from it. add() runs even then and sets have_commands, so the error has to
             // be looked at before the commands are run.
             std::string error;
             const std::string text = read_script(v, &error);
             s.note(error);
             s.add(expand_sources(parse_script(text, v)));
         }},
        {{'k', "keep-going", nullptr, "run on past a failed command (a script stops at the first)"},
         [](script_sources &s, const std::string &) { s.session.keep_going = true; }},
        {{'y', "yes", nullptr,
          "do what a command would ask about first: on a terminal a command\n"
          "that replaces a file or downloads the firmware says what it will\n"
          "do and asks; a script never asks, and a calibration file write\n"
          "of another length than the driver's is refused there without -y"},
         [](script_sources &s, const std::string &) { s.session.assume_yes = true; }},
        {{'j', "json", nullptr,
          "each command prints one JSON object, a line of its own: where,\n"
          "command (its words), status (ok, failed, usage), error, output\n"
          "(its text) and its decoded fields; no colour anywhere"},
         [](script_sources &, const std::string &) {
             json_set_enabled(true);
             output_set_colour(colour_mode::never);
         }},
        {{0, "color,colour", "WHEN",
          "colour: auto (on a terminal, unless NO_COLOR is set or TERM is\n"
          "dumb), always or never",
          value_offer::words, "auto always never"},
         [](script_sources &s, const std::string &v) { s.note(set_colour_option(v)); }},
    };
    return {rows, sizeof rows / sizeof rows[0]};
}

const option_words &version_option()
{
    static const option_words row{'V', "version", nullptr, "show the version"};
    return row;
}

const option_words &help_option()
{
    static const option_words row{'h', "help", nullptr, "show this help"};
    return row;
}

// Builds each option's left part, pads it to the help column, then adds the help line by line. "
// -f, --script FILE" is 19 characters, so 6 blanks follow; an option without a short name gets 6
// blanks in its place, which keeps the long names aligned.
std::string options_help(const std::vector<const option_words *> &options)
{
    constexpr size_t help_column = 25;
    std::string text;
    for (const option_words *o : options) {
        if (o->help == nullptr)
            continue;
        const std::string longs = o->long_names;
        std::string left = o->short_name != 0 ? std::string("  -") + o->short_name + ", " : std::string(6, ' ');
        // Only the first long name is shown: "color,colour" gives --color. Without a comma find
        // returns npos and the whole name is taken.
        left += "--" + longs.substr(0, longs.find(','));
        if (o->value != nullptr)
            left += std::string(" ") + o->value;
        // At least two blanks part names and help: 23 characters still fit on the line, 24 send
        // the help to the next one.
        text += left + (left.size() + 2 > help_column ? "\n" + std::string(help_column, ' ')
                                                      : std::string(help_column - left.size(), ' '));
        const std::string help = o->help;
        // The last line ends at help.size(), which moves at one past it and stops the loop; for
        // "ab\ncd" at goes 0, 3, 6. The first line needs no indent, since the left part has
        // already been padded.
        for (size_t at = 0; at <= help.size();) {
            const size_t end = std::min(help.find('\n', at), help.size());
            text += (at == 0 ? "" : std::string(help_column, ' ')) + help.substr(at, end - at) + "\n";
            at = end + 1;
        }
    }
    return text;
}

std::vector<const option_words *> shared_options()
{
    std::vector<const option_words *> rows;
    const script_option_table table = script_options();
    for (size_t i = 0; i < table.count; i++)
        rows.push_back(&table.first[i].words);
    rows.push_back(&version_option());
    rows.push_back(&help_option());
    return rows;
}

// The short name alone decides where a row is shown: a row with one appears here, a row without
// one in closing_options_help. A new row therefore lands in exactly one of the two lists.
std::string script_options_help()
{
    std::vector<const option_words *> rows;
    const script_option_table table = script_options();
    for (size_t i = 0; i < table.count; i++) {
        if (table.first[i].words.short_name != 0)
            rows.push_back(&table.first[i].words);
    }
    return options_help(rows);
}

std::string closing_options_help()
{
    std::vector<const option_words *> rows;
    const script_option_table table = script_options();
    for (size_t i = 0; i < table.count; i++) {
        if (table.first[i].words.short_name == 0)
            rows.push_back(&table.first[i].words);
    }
    rows.push_back(&version_option());
    rows.push_back(&help_option());
    return options_help(rows);
}

// A script file's text; the error names what is wrong with the file.
std::string read_script(const std::string &path, std::string *error)
{
    std::string text;
    // A reason such as "Is ..." becomes "script PATH is ...", its capital replaced; other reasons
    // are dropped for the general message. *error is written only on failure, so the caller starts
    // with an empty string.
    if (const std::string why = read_script_file(path, &text); !why.empty())
        *error = why.rfind("Is ", 0) == 0 ? "script " + path + " i" + why.substr(1) : "cannot read script " + path;
    return text;
}

// Recognises two kinds of message by their exact wording. An unexpected "--foo" becomes "unknown
// option --foo", and "bar" becomes "unexpected argument 'bar'"; a lone "-" counts as an argument.
// When several are listed, the first one's dash decides the wording for them all.
std::string parse_error_text(const std::string &what)
{
    const std::string extra = "The following argument was not expected: ";
    const std::string extras = "The following arguments were not expected: ";
    if (what.rfind(extra, 0) == 0 || what.rfind(extras, 0) == 0) {
        const std::string arg = what.substr(what.find(": ") + 2);
        return (arg.size() > 1 && arg[0] == '-' ? "unknown option " : "unexpected argument '") + arg +
               (arg.size() > 1 && arg[0] == '-' ? "" : "'");
    }
    // "-x,--xx: 1 required TEXT missing": the option's first name, then its others up to ':'.
    const size_t name_end = what.find_first_not_of("-ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", 1);
    const size_t colon = what.find(':');
    const std::string missing = " missing";
    // For "-x,--xx: 1 required TEXT missing" name_end is 2, at the comma, and colon is 7.
    // Searching from index 1 and asking for name_end above 1 refuses a dash with no name after it.
    if (what.size() > 1 && what[0] == '-' && name_end != std::string::npos && name_end > 1 && colon != std::string::npos &&
        (what[name_end] == ':' || what[name_end] == ',') && what.compare(colon, 2, ": ") == 0) {
        const size_t digits_end = what.find_first_not_of("0123456789", colon + 2);
        const std::string after = digits_end == std::string::npos ? std::string() : what.substr(digits_end);
        // The 10 is the length of " required ". The size test asks for something between that and
        // " missing", and keeps the subtraction below from wrapping around.
        if (digits_end > colon + 2 && after.rfind(" required ", 0) == 0 && after.size() > 10 + missing.size() &&
            after.compare(after.size() - missing.size(), missing.size(), missing) == 0)
            return "option " + what.substr(0, name_end) + " needs a value";
    }
    // Wording not recognised above is passed on unchanged, so no message is lost.
    return what;
}

// Two or more words are not split again, so a ';' or a blank that the shell kept inside a word
// stays part of it. No words at all leave the parse without commands.
script_parse commands_of_arguments(const std::vector<std::string> &words)
{
    script_parse parsed;
    if (words.size() == 1)
        parsed = parse_typed(words[0], "args");
    else if (!words.empty())
        parsed.commands.push_back({words, "args", 1, true});
    return parsed;
}

// The words are matched exactly, and a wrong one leaves the colour mode as it was.
std::string set_colour_option(const std::string &v)
{
    if (v == "auto")
        output_set_colour(colour_mode::automatic);
    else if (v == "always")
        output_set_colour(colour_mode::always);
    else if (v == "never")
        output_set_colour(colour_mode::never);
    else
        return "--color takes auto, always or never, not '" + v + "'";
    return {};
}

} // namespace tools
