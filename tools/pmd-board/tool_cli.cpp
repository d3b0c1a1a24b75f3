/*
 * Helpers for a tool's command line that load a script, reword the parser's errors and apply the
 * colour choice. They print nothing: failures go back to the caller as text, through *error or the
 * return value.
 */
#include "tool_cli.h"

#include <sys/stat.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "output.h"

namespace board {

// A script file's text; the error names what is wrong with the file.
std::string read_script(const std::string &path, std::string *error)
{
    struct stat st {};
    // Tested first because opening a directory as a stream can succeed on Linux, which would hide
    // the real cause.
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        *error = "script " + path + " is a directory";
        return {};
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // An empty file passes: copying no characters marks the failure on text, not on in, and *error
    // stays untouched.
    if (!in.good() && !in.eof()) {
        *error = "cannot read script " + path;
        return {};
    }
    if (!in.is_open())
        *error = "cannot read script " + path;
    return text.str();
}

// CLI11's own words for what it refused, in this tool's form.
std::string parse_error_text(const std::string &what)
{
    const std::string extra = "The following argument was not expected: ";
    const std::string extras = "The following arguments were not expected: ";
    if (what.rfind(extra, 0) == 0 || what.rfind(extras, 0) == 0) {
        // "--foo" becomes "unknown option --foo" and "x" becomes "unexpected argument 'x'"; a lone
        // "-" counts as an argument.
        const std::string arg = what.substr(what.find(": ") + 2);
        return (arg.size() > 1 && arg[0] == '-' ? "unknown option " : "unexpected argument '") + arg +
               (arg.size() > 1 && arg[0] == '-' ? "" : "'");
    }
    // "-o,--out: 1 required TEXT missing" becomes "option -o needs a value".
    static const std::regex missing("^(-[-A-Za-z0-9]+)(,[^:]*)?: [0-9]+ required .* missing$");
    std::smatch m;
    if (std::regex_match(what, m, missing))
        return "option " + m[1].str() + " needs a value";
    return what;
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

} // namespace board
