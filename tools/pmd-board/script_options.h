// The options both tools take for their commands and how they run: -c, -f, -k, -y, -j and --color.
// It reads CLI11, so only a tool's one file of options includes it.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "json_output.h"
#include "output.h"
#include "script.h"
#include "tool_cli.h"

namespace board {

// -c and -f take effect in the order given, with every other option that is parsed as it comes.
inline void add_script_options(CLI::App &app, script_sources &s)
{
    app.add_option_function<std::string>("-c,--command", [&s](const std::string &v) {
           s.add(expand_sources(parse_typed(v, "-c")));
       })
        ->trigger_on_parse()
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_option_function<std::string>("-f,--script", [&s](const std::string &v) {
           std::string error;
           const std::string text = read_script(v, &error);
           s.note(error);
           s.add(expand_sources(parse_script(text, v)));
       })
        ->trigger_on_parse()
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_flag("-k,--keep-going", s.session.keep_going);
    app.add_flag("-y,--yes", s.session.assume_yes);
    app.add_flag_callback("-j,--json", [] {
        json_set_enabled(true);
        output_set_colour(colour_mode::never);
    });
    app.add_option_function<std::string>("--color,--colour", [&s](const std::string &v) {
        s.note(set_colour_option(v));
    })->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

} // namespace board
