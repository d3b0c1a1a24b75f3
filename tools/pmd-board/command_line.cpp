// pmd-board's options, as CLI11 reads them.
#include "command_line.h"

#include <CLI/CLI.hpp>

#include "host/board_profile.h"
#include "script_options.h"
#include "tools/command_layer/register_names.h"
#include "tools/command_layer/tool_cli.h"
#include "user_input/bounded_file.h"

namespace pmd_board {

using namespace tools;
namespace {

// Options take effect in the order given, so a later --set wins over an earlier --board.
void define_options(CLI::App &app, command_line &cl, bool *help, bool *version)
{
    auto note = [&cl](const std::string &error) { cl.note(error); };
    app.set_help_flag();
    app.add_flag("-h,--help", *help);
    app.add_flag("-V,--version", *version);
    app.add_option_function<std::string>("-s,--set", [&cl, note](const std::string &v) {
           note(host::board_profile_set(cl.profile, v));
       })
        ->trigger_on_parse()
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_option_function<std::string>("-b,--board", [&cl, note](const std::string &v) {
           note(host::board_profile_load(cl.profile, v));
       })
        ->trigger_on_parse()
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_option_function<std::string>("-r,--root", [&cl, note](const std::string &v) {
        if (v.empty())
            note("--root needs a directory, not ''");
        cl.root = v;
        cl.root_given = true;
    })->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option_function<std::string>("-t,--trace-i2c", [&cl, note](const std::string &v) {
        if (v.empty())
            note("--trace-i2c needs a file, not ''");
        cl.options.trace_path = v;
    })->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option_function<std::string>("--trace-board", [&cl, note](const std::string &v) {
        if (v.empty())
            note("--trace-board needs a file, not ''");
        cl.options.board_trace_path = v;
    })->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option_function<std::string>("--clock", [&cl, note](const std::string &v) {
        if (v != "virtual" && v != "real")
            note("--clock takes virtual or real, not '" + v + "'");
        cl.options.virtual_clock = v == "virtual";
    })->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    add_script_options(app, cl);
    app.add_option_function<std::string>("-l,--log", [&cl, note](const std::string &v) {
        if (v == "debug")
            cl.log_level = host::log_level_debug;
        else if (v == "error")
            cl.log_level = host::log_level_error;
        else if (v == "off")
            cl.log_level = host::log_level_off;
        else
            note("--log takes debug, error or off, not '" + v + "'");
    })->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option_function<std::string>("--firmware", [&cl, note](const std::string &v) {
        if (v.empty())
            note("--firmware needs a file, not ''");
        cl.firmware = v;
    })->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // For the bash completion: not in --help, which is for people.
    app.add_option_function<std::string>("--complete-command", [&cl](const std::string &v) {
           cl.completing = true;
           cl.complete_text = v;
       })
        ->group("");
    app.add_option_function<std::string>("--module", [&cl, note](const std::string &v) {
        // Told here, as a usage error: the loader refuses it too, but only once the board boots.
        if (v.find('/') != std::string::npos)
            if (const std::string why = user_input::special_file_refusal(v); !why.empty())
                note("--module " + v + ": " + why + ", not a module file");
        cl.module = v;
    })->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option_function<std::string>("--reglog", [&cl, note](const std::string &v) {
           reglog_rule rule;
           if (const std::string why = reglog_parse(v, &rule); !why.empty())
               note("--reglog '" + v + "': " + why);
           cl.reglog_rules.emplace_back(v, rule);
       })
        ->trigger_on_parse()
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_flag("--reglog-immediate", cl.reglog_immediate);
}

// " (did you mean A or B?)" for a misspelt name, or nothing.
std::string did_you_mean(const std::string &text, const std::vector<std::string> &names)
{
    std::string near;
    for (const auto &name : closest_names(text, names))
        near += (near.empty() ? "" : " or ") + name;
    return near.empty() ? near : " (did you mean " + near + "?)";
}

std::vector<std::string> option_names(const CLI::App &app)
{
    std::vector<std::string> names;
    for (const CLI::Option *option : app.get_options()) {
        for (const auto &name : option->get_lnames())
            names.push_back("--" + name);
    }
    return names;
}

// A profile key the board does not have gets the closest keys it has.
std::string with_key_suggestion(const std::string &error)
{
    const std::string unknown = "unknown key '";
    const auto at = error.find(unknown);
    if (at == std::string::npos || error.back() != '\'')
        return error;
    const std::string key = error.substr(at + unknown.size(), error.size() - at - unknown.size() - 1);
    std::vector<std::string> keys;
    for (const auto &info : host::board_profile_keys())
        keys.push_back(info.name);
    return error + did_you_mean(key, keys);
}

} // namespace

std::string parse_command_line(int argc, char **argv, command_line &cl, bool *help, bool *version)
{
    CLI::App app("pmd-board", "pmd-board");
    // Words after the options are one command, as -c would take them: pmd-board reg read REG.
    app.prefix_command();
    define_options(app, cl, help, version);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        std::string error = parse_error_text(e.what());
        if (error.rfind("unknown option ", 0) == 0)
            error += did_you_mean(error.substr(15), option_names(app));
        return error;
    }
    cl.error = with_key_suggestion(cl.error);
    const std::vector<std::string> rest = app.remaining();
    if (rest.empty())
        return {};
    if (rest[0].size() > 1 && rest[0][0] == '-')
        return "unknown option " + rest[0] + did_you_mean(rest[0], option_names(app));
    cl.add(expand_sources(commands_of_arguments(rest)));
    return {};
}

} // namespace pmd_board
