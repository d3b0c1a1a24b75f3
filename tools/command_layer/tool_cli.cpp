#include "tool_cli.h"

#include "json_output.h"
#include "output.h"

namespace tools {

script_option_table script_options()
{
    static const script_option rows[] = {
        {'c', "command", true, [](script_sources &s, const std::string &v) { s.add(expand_sources(parse_typed(v, "-c"))); }},
        {'f', "script", true,
         [](script_sources &s, const std::string &v) {
             std::string error;
             const std::string text = read_script(v, &error);
             s.note(error);
             s.add(expand_sources(parse_script(text, v)));
         }},
        {'k', "keep-going", false, [](script_sources &s, const std::string &) { s.session.keep_going = true; }},
        {'y', "yes", false, [](script_sources &s, const std::string &) { s.session.assume_yes = true; }},
        {'j', "json", false,
         [](script_sources &, const std::string &) {
             json_set_enabled(true);
             output_set_colour(colour_mode::never);
         }},
        {0, "color,colour", true, [](script_sources &s, const std::string &v) { s.note(set_colour_option(v)); }},
    };
    return {rows, sizeof rows / sizeof rows[0]};
}

// A script file's text; the error names what is wrong with the file.
std::string read_script(const std::string &path, std::string *error)
{
    std::string text;
    if (const std::string why = read_script_file(path, &text); !why.empty())
        *error = why.rfind("Is ", 0) == 0 ? "script " + path + " i" + why.substr(1) : "cannot read script " + path;
    return text;
}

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
    if (what.size() > 1 && what[0] == '-' && name_end != std::string::npos && name_end > 1 && colon != std::string::npos &&
        (what[name_end] == ':' || what[name_end] == ',') && what.compare(colon, 2, ": ") == 0) {
        const size_t digits_end = what.find_first_not_of("0123456789", colon + 2);
        const std::string after = digits_end == std::string::npos ? std::string() : what.substr(digits_end);
        if (digits_end > colon + 2 && after.rfind(" required ", 0) == 0 && after.size() > 10 + missing.size() &&
            after.compare(after.size() - missing.size(), missing.size(), missing) == 0)
            return "option " + what.substr(0, name_end) + " needs a value";
    }
    return what;
}

script_parse commands_of_arguments(const std::vector<std::string> &words)
{
    script_parse parsed;
    if (words.size() == 1)
        parsed = parse_typed(words[0], "args");
    else if (!words.empty())
        parsed.commands.push_back({words, "args", 1, true});
    return parsed;
}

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
