// pmd-board's options, as CLI11 reads them.
#include "command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>

#include "host/board_profile.h"
#include "tools/command_layer/register_names.h"
#include "tools/command_layer/tool_cli.h"
#include "user_input/bounded_file.h"

namespace pmd_board {

using namespace tools;
namespace {

// One of pmd-board's own options: what its users meet (names, --help, what Tab offers), and what
// it sets. An option `each_time` takes effect at each place it is given, in the order given, so
// that a later --set wins over an earlier --board; any other takes its last value.
struct board_option {
    // A null words.value makes the option a flag with no argument, and a null words.help marks a
    // value option as hidden from CLI11's help.
    tools::option_words words;
    // Gets the option's text, or an empty string for a flag. A bad value is noted on cl rather
    // than thrown, so the rest of the line is still parsed.
    void (*apply)(command_line &cl, const std::string &value);
    bool each_time = false;
};

// Those before the shared options in --help, and those after them.
const board_option options_before[] = {
    {{'s', "set", "KEY=VALUE", "set a board profile key (repeatable)", tools::value_offer::profile_keys},
     [](command_line &cl, const std::string &v) { cl.note(host::board_profile_set(cl.profile, v)); },
     true},
    {{'b', "board", "FILE", "read KEY=VALUE lines of a board profile", tools::value_offer::file},
     [](command_line &cl, const std::string &v) { cl.note(host::board_profile_load(cl.profile, v)); },
     true},
    {{'r', "root", "DIR",
      "directory the board's files live under\n"
      "(default: a per-user root that persists between runs)",
      tools::value_offer::directory},
     [](command_line &cl, const std::string &v) {
         if (v.empty())
             cl.note("--root needs a directory, not ''");
         // The value is stored even when it was just refused, here and in the options below, so cl
         // is fit to use only once cl.error has been looked at.
         cl.root = v;
         cl.root_given = true;
     }},
    {{'t', "trace-i2c", "FILE", "write every I2C transport call to FILE", tools::value_offer::file},
     [](command_line &cl, const std::string &v) {
         if (v.empty())
             cl.note("--trace-i2c needs a file, not ''");
         cl.options.trace_path = v;
     }},
    {{0, "trace-board", "FILE",
      "write every call between the driver and board support (GPIO,\n"
      "board parameters, interrupts, GPON stack, data path) to FILE\n"
      "(either FILE may be a FIFO, for live tracing: the board then\n"
      "waits at its start until a reader opens it)",
      tools::value_offer::file},
     [](command_line &cl, const std::string &v) {
         if (v.empty())
             cl.note("--trace-board needs a file, not ''");
         cl.options.board_trace_path = v;
     }},
    {{0, "clock", "CLOCK",
      "the kernel's clock: real (default) follows the host's time;\n"
      "virtual stands still but for the tick command",
      tools::value_offer::words, "real virtual"},
     [](command_line &cl, const std::string &v) {
         if (v != "virtual" && v != "real")
             cl.note("--clock takes virtual or real, not '" + v + "'");
         // A misspelt clock gives false here, so the real clock stays chosen beside the noted
         // error.
         cl.options.virtual_clock = v == "virtual";
     }},
};

const board_option options_after[] = {
    {{'l', "log", "LEVEL",
      "driver log lines shown from the start: debug, error or off\n"
      "(default debug); the kernel log keeps every line the driver\n"
      "writes (the profile's log_level says which it writes), and a\n"
      "failed command tells its lines whatever is shown",
      tools::value_offer::words, "debug error off"},
     [](command_line &cl, const std::string &v) {
         // A word that matches none of the three leaves log_level as it was, which is debug unless
         // something else set it.
         if (v == "debug")
             cl.log_level = host::log_level_debug;
         else if (v == "error")
             cl.log_level = host::log_level_error;
         else if (v == "off")
             cl.log_level = host::log_level_off;
         else
             cl.note("--log takes debug, error or off, not '" + v + "'");
     }},
    {{0, "reglog", "'REG|BLOCK log|off OP MASK VALUE'",
      "a register access log rule, set before the driver's init runs\n"
      "(repeatable): log keeps the accesses of REG (or of every\n"
      "register of BLOCK) whose value AND MASK compares with VALUE by\n"
      "OP (eq, ne, gt or lt), off keeps none (a number is the rule's\n"
      "flag bits, 2 for log); the log is dumped to the kernel log once\n"
      "the init has returned"},
     [](command_line &cl, const std::string &v) {
         reglog_rule rule;
         if (const std::string why = reglog_parse(v, &rule); !why.empty())
             cl.note("--reglog '" + v + "': " + why);
         // Rules pile up in the order given, which is why this option runs at each place and not
         // with its last value only. The text is kept beside the parsed rule, and the pair is
         // added even when the parse failed.
         cl.reglog_rules.emplace_back(v, rule);
     },
     true},
    {{0, "reglog-immediate", nullptr, "every logged access is dumped as it happens"},
     [](command_line &cl, const std::string &) { cl.reglog_immediate = true; }},
    {{0, "firmware", "FILE",
      "the firmware image the load downloads, at most 65535 bytes: FILE\n"
      "is put in the root as /etc/pmd_fw_img.bin before the load",
      tools::value_offer::file},
     [](command_line &cl, const std::string &v) {
         if (v.empty())
             cl.note("--firmware needs a file, not ''");
         cl.firmware = v;
     }},
    {{0, "module", "FILE", "the driver module to load (a regular file)", tools::value_offer::file},
     [](command_line &cl, const std::string &v) {
         // Told here, as a usage error: the loader refuses it too, but only once the board boots.
         if (v.find('/') != std::string::npos)
             if (const std::string why = user_input::special_file_refusal(v); !why.empty())
                 cl.note("--module " + v + ": " + why + ", not a module file");
         // Only a value with a slash in it was checked as a path above; a bare word is kept as it
         // stands.
         cl.module = v;
     }},
    // For the bash completion: not in --help, which is for people.
    {{0, "complete-command", "TEXT"},
     [](command_line &cl, const std::string &v) {
         // A flag of its own, because an empty TEXT is a valid request and complete_text alone
         // could not tell it from no request.
         cl.completing = true;
         cl.complete_text = v;
     }},
    {{0, "bash-completion"}, [](command_line &cl, const std::string &) { cl.bash_completion = true; }},
};

// -s,--set; --color,--colour.
std::string cli11_names(const tools::option_words &o)
{
    std::string names = o.short_name != 0 ? std::string("-") + o.short_name : std::string();
    const std::string longs = o.long_names;
    // Splits the comma-separated long names. For "color,colour" (12 characters) the first pass
    // takes 0 to 5, the second 6 to 12, and at = 13 ends the loop. An empty long_names would still
    // run one pass and yield a bare "--", so an option needs at least one long name.
    for (size_t at = 0; at <= longs.size();) {
        const size_t end = std::min(longs.find(',', at), longs.size());
        names += (names.empty() ? "--" : ",--") + longs.substr(at, end - at);
        at = end + 1;
    }
    return names;
}

// Registers one row with CLI11. The callbacks hold references to cl and o and run during
// app.parse(), so both must outlive it; the rows do, being in tables at namespace scope.
void add_option(CLI::App &app, command_line &cl, const board_option &o)
{
    if (o.words.value == nullptr) {
        app.add_flag_callback(cli11_names(o.words), [&cl, &o] { o.apply(cl, std::string()); });
        return;
    }
    CLI::Option *option =
        app.add_option_function<std::string>(cli11_names(o.words), [&cl, &o](const std::string &v) { o.apply(cl, v); });
    // trigger_on_parse() runs the callback as soon as the parser meets the option, which is what
    // makes --board and --set act in the order typed. Without it CLI11 waits until the whole line
    // is read and calls once, here with the last value: "--root a --root b" applies only b.
    if (o.each_time)
        option->trigger_on_parse()->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    else
        option->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // CLI11 leaves an option with an empty group out of its help.
    if (o.words.help == nullptr)
        option->group("");
}

// The shared rows of script_options(), each applied as it is parsed.
void add_script_option(CLI::App &app, tools::script_sources &s, const tools::script_option &o)
{
    // Flags are triggered on parse here too, unlike the board's own flags, so that valued options
    // and flags of this table keep their order among each other. The callbacks refer to o, so the
    // row has to last until the parse is over.
    if (o.words.value != nullptr)
        app.add_option_function<std::string>(cli11_names(o.words), [&s, &o](const std::string &v) { o.apply(s, v); })
            ->trigger_on_parse()
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    else
        app.add_flag_callback(cli11_names(o.words), [&s, &o] { o.apply(s, std::string()); })->trigger_on_parse();
}

void define_options(CLI::App &app, command_line &cl, bool *help, bool *version)
{
    // With no arguments this removes CLI11's built-in help flag, which would end the parse by
    // throwing. The -h added next only sets *help, and the caller decides what to print. Both
    // pointers are written during the parse and must stay valid until then.
    app.set_help_flag();
    app.add_flag("-h,--help", *help);
    app.add_flag("-V,--version", *version);
    for (const board_option &o : options_before)
        add_option(app, cl, o);
    const tools::script_option_table shared = tools::script_options();
    for (size_t i = 0; i < shared.count; i++)
        add_script_option(app, cl, shared.first[i]);
    for (const board_option &o : options_after)
        add_option(app, cl, o);
}

// " (did you mean A or B?)" for a misspelt name, or nothing.
std::string did_you_mean(const std::string &text, const std::vector<std::string> &names)
{
    std::string near;
    for (const auto &name : closest_names(text, names))
        near += (near.empty() ? "" : " or ") + name;
    return near.empty() ? near : " (did you mean " + near + "?)";
}

// The candidates for a suggestion. CLI11 keeps long names without their dashes, so they are put
// back to compare with what was typed. Short names are left out; hidden options are included.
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
    // An empty error stops at the first test, so back() is never asked of an empty string. The key
    // must be the last thing in the text: an error that goes on after the closing quote is
    // returned unchanged.
    if (at == std::string::npos || error.back() != '\'')
        return error;
    // Takes what lies between the quotes. For "unknown key 'foo'" at is 0, the prefix is 13 long
    // and the whole 17, so 17 - 0 - 13 - 1 = 3 characters are cut out: foo.
    const std::string key = error.substr(at + unknown.size(), error.size() - at - unknown.size() - 1);
    std::vector<std::string> keys;
    for (const auto &info : host::board_profile_keys())
        keys.push_back(info.name);
    return error + did_you_mean(key, keys);
}

} // namespace

// The shared options come first here, whereas --help puts them between the two tables. The
// pointers into those tables stay valid for the whole run.
std::vector<const tools::option_words *> board_options()
{
    std::vector<const tools::option_words *> all = tools::shared_options();
    for (const board_option &o : options_before)
        all.push_back(&o.words);
    for (const board_option &o : options_after)
        all.push_back(&o.words);
    return all;
}

// Follows the order in which define_options() registers the rows, with the closing lines last; a
// row moved between the tables moves in the help as well.
std::string options_help_text()
{
    std::vector<const tools::option_words *> before, after;
    for (const board_option &o : options_before)
        before.push_back(&o.words);
    for (const board_option &o : options_after)
        after.push_back(&o.words);
    return tools::options_help(before) + tools::script_options_help() + tools::options_help(after) +
           tools::closing_options_help();
}

std::string parse_command_line(int argc, char **argv, command_line &cl, bool *help, bool *version)
{
    CLI::App app("pmd-board", "pmd-board");
    // Words after the options are one command, as -c would take them: pmd-board reg read REG.
    app.prefix_command();
    define_options(app, cl, help, version);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        // Options triggered on parse may already have changed cl when a later word is refused, so
        // a returned error means cl is only partly filled.
        std::string error = parse_error_text(e.what());
        // The prefix is 15 characters long, so substr(15) leaves the option as typed, such as
        // --colr, to be matched against the known names.
        if (error.rfind("unknown option ", 0) == 0)
            error += did_you_mean(error.substr(15), option_names(app));
        return error;
    }
    // Done after the parse, since the options that wait for the end of the line may add their
    // notes only then.
    cl.error = with_key_suggestion(cl.error);
    const std::vector<std::string> rest = app.remaining();
    if (rest.empty())
        return {};
    // prefix_command() can leave an unknown option as the first remaining word instead of failing,
    // so it is refused here. A lone "-" passes, and dashes in later words are left to the command
    // itself.
    if (rest[0].size() > 1 && rest[0][0] == '-')
        return "unknown option " + rest[0] + did_you_mean(rest[0], option_names(app));
    // Added after the parse, so this command follows whatever the shared options have added to cl.
    cl.add(expand_sources(commands_of_arguments(rest)));
    return {};
}

} // namespace pmd_board
