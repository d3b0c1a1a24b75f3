// The options both tools take for their commands and how they run (script_options() of
// tool_cli.h), as CLI11 options of pmd-board; pmdctl reads the same rows with its own parser. It
// reads CLI11, so only the board's one file of options includes it.
#pragma once

#include <CLI/CLI.hpp>

#include <algorithm>
#include <string>

#include "tools/command_layer/json_output.h"
#include "tools/command_layer/output.h"
#include "tools/command_layer/script.h"
#include "tools/command_layer/tool_cli.h"

namespace pmd_board {

// The rows of script_options() as CLI11 options, each applied as it is parsed.
inline void add_script_options(CLI::App &app, tools::script_sources &s)
{
    const tools::script_option_table table = tools::script_options();
    for (size_t i = 0; i < table.count; i++) {
        const tools::script_option &o = table.first[i];
        std::string names = o.short_name != 0 ? std::string("-") + o.short_name : std::string();
        const std::string longs = o.long_name;
        for (size_t at = 0; at <= longs.size();) {
            const size_t end = std::min(longs.find(',', at), longs.size());
            names += (names.empty() ? "--" : ",--") + longs.substr(at, end - at);
            at = end + 1;
        }
        if (o.takes_value)
            app.add_option_function<std::string>(names, [&s, &o](const std::string &v) { o.apply(s, v); })
                ->trigger_on_parse()
                ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        else
            app.add_flag_callback(names, [&s, &o] { o.apply(s, std::string()); })->trigger_on_parse();
    }
}

} // namespace pmd_board
