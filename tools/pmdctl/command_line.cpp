#include "command_line.h"

#include <CLI/CLI.hpp>

#include <vector>

#include "tools/pmd-board/script.h"
#include "tools/pmd-board/script_options.h"

namespace pmdctl {
namespace {

void define_options(CLI::App &app, command_line &cl, bool *help, bool *version)
{
    auto note = [&cl](const std::string &error) { cl.note(error); };
    app.set_help_flag();
    app.add_flag("-h,--help", *help);
    app.add_flag("-V,--version", *version);
    app.add_option_function<std::string>("-d,--device", [&cl, note](const std::string &v) {
        if (v.empty())
            note("--device needs a path, not ''");
        cl.device = v;
    })->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_flag("--read-only", cl.read_only);
    board::add_script_options(app, cl);
    // The first word that is no option starts the command; what follows is its words.
    app.prefix_command();
}

} // namespace

std::string parse_command_line(int argc, char **argv, command_line &cl, bool *help, bool *version)
{
    CLI::App app("pmdctl", "pmdctl");
    define_options(app, cl, help, version);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        return *help || *version ? std::string() : board::parse_error_text(e.what());
    }
    if (*help || *version || !cl.error.empty())
        return cl.error;
    const std::vector<std::string> rest = app.remaining();
    if (!rest.empty() && rest[0].size() > 1 && rest[0][0] == '-')
        return "unknown option " + rest[0];
    if (!rest.empty())
        cl.add(board::expand_sources(board::commands_of_arguments(rest)));
    return cl.error;
}

} // namespace pmdctl
