#include "session.h"

#include <unistd.h>

#include "command_result.h"
#include "command_set.h"
#include "device.h"
#include "driver_tables.h"
#include "interrupt.h"
#include "json_output.h"
#include "line_editor.h"
#include "output.h"

namespace tools {
namespace {

std::string joined(const words &w)
{
    std::string text;
    for (const auto &word : w)
        text += (text.empty() ? "" : " ") + word;
    return text;
}

// What the commands may ask, and where (confirm.h).
void take_settings(command_context &ctx, const session_settings &s)
{
    ctx.assume_yes = s.assume_yes;
    ctx.terminal = isatty(STDIN_FILENO) != 0;
}

// A command asks only where it was typed or given on the command line, and there is a terminal
// to ask on: a script never asks.
void set_may_ask(command_context &ctx, const script_command &c)
{
    ctx.may_ask = c.typed && ctx.terminal && !ctx.assume_yes;
}

// A command on the device while the device can take none fails, saying why.
command_status require_device(const command_context &ctx, const words &w)
{
    if (w.empty() || !is_device_command(w[0]))
        return command_status::ok;
    const std::string why = ctx.dev->unavailable(w[0]);
    return why.empty() ? command_status::ok : command_failed(why);
}

// Runs one command and tells its failure: "TOOL: WHERE: WORDS: why: the driver's lines".
command_status run_and_report(command_context &ctx, const script_command &c)
{
    const uint64_t mark = ctx.dev->log_mark();
    json_begin(c.where(), c.words);
    ctx.omit_driver_lines = false;
    set_may_ask(ctx, c);
    command_status status = require_device(ctx, c.words);
    if (status == command_status::ok)
        status = run_command(ctx, c.words);
    if (status == command_status::ok) {
        json_end("ok", "");
        return status;
    }
    std::string message = take_command_message();
    // "i2c read: failed (-1)" after the words "i2c read ..." need not say "i2c read" twice.
    const std::string words_text = joined(c.words);
    if (const auto colon = message.find(": ");
        colon != std::string::npos && words_text.compare(0, colon, message, 0, colon) == 0)
        message.erase(0, colon + 2);
    if (status == command_status::failed) {
        // Where the tool knows the reason, the driver's error lines follow it, not its chatter.
        const bool known = last_reason_known();
        std::string driver = ctx.omit_driver_lines ? std::string() : ctx.dev->driver_errors_since(mark, !known);
        if (driver.empty() && !known && !ctx.omit_driver_lines && last_failed_result() == -1)
            driver = ctx.dev->where_to_look();
        if (!driver.empty())
            message += ": " + driver;
        json_end("failed", message);
        print_err(program_name() + ": " + c.where() + ": " + joined(c.words) + ": " + message + "\n");
    } else {
        json_end("usage", message);
        print_err(program_name() + ": " + c.where() + ": " + message + "\n");
    }
    return status;
}

command_status check(command_context &ctx, const script_command &c)
{
    // Without the driver's tables there are no names to check a device command's words against,
    // and the command will fail saying why there is no device.
    if (!c.words.empty() && is_device_command(c.words[0]) && register_database() == nullptr)
        return command_status::ok;
    ctx.check_only = true;
    set_may_ask(ctx, c);
    const command_status status = run_command(ctx, c.words);
    ctx.check_only = false;
    if (status != command_status::ok) {
        const std::string message = take_command_message();
        if (json_enabled()) {
            json_begin(c.where(), c.words);
            json_end("usage", message);
        }
        print_err(program_name() + ": " + c.where() + ": " + message + "\n");
    }
    return status;
}

} // namespace

int check_script(command_context &ctx, const std::vector<script_command> &commands, const session_settings &s)
{
    take_settings(ctx, s);
    for (const auto &c : commands) {
        if (check(ctx, c) != command_status::ok)
            return exit_usage;
    }
    return exit_ok;
}

int run_script(command_context &ctx, const std::vector<script_command> &commands, const session_settings &s)
{
    if (const int checked = check_script(ctx, commands, s); checked != exit_ok)
        return checked;
    int status = exit_ok;
    for (const auto &c : commands) {
        const command_status result = run_and_report(ctx, c);
        if (result == command_status::usage)
            return exit_usage;
        if (result == command_status::failed) {
            status = exit_command_failed;
            if (!s.keep_going)
                break;
        }
        if (ctx.leave)
            break;
    }
    return status;
}

int run_input(command_context &ctx, FILE *in, bool terminal, const session_settings &s)
{
    take_settings(ctx, s);
    ctx.terminal = terminal;
    line_editor editor(in, terminal);
    int status = exit_ok;
    std::string line;
    for (unsigned number = 1; !ctx.leave && editor.read_line(&line); number++) {
        interrupt_clear();
        const script_parse parsed =
            expand_sources(terminal ? parse_typed(line, "stdin", number) : parse_script(line, "stdin", number));
        if (!parsed.error.empty()) {
            print_err(program_name() + ": " + parsed.error + "\n");
            if (!terminal)
                return exit_usage;
            continue;
        }
        for (const auto &c : parsed.commands) {
            if (check(ctx, c) != command_status::ok) {
                if (!terminal)
                    return exit_usage;
                status = exit_usage;
                break;
            }
            if (run_and_report(ctx, c) == command_status::failed) {
                status = exit_command_failed;
                if (!terminal && !s.keep_going)
                    return status;
            }
            if (ctx.leave)
                break;
            // ^C stops what else the line asked for, as a shell's does.
            if (interrupt_pending() && &c != &parsed.commands.back()) {
                print_err(program_name() + ": " + c.where() + ": interrupted; the rest of the line does not run\n");
                break;
            }
        }
    }
    return terminal ? exit_ok : status;
}

} // namespace tools
