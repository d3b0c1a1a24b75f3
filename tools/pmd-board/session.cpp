/*
 * Runs a session's commands, from a whole script or from input lines, and turns their results into
 * exit statuses, JSON records and printed errors. run_script puts the commands through check()
 * before the first of them runs, while run_input checks and runs them one by one as lines arrive;
 * both then use run_and_report. That takes a mark with report_begin and, after a failure, asks
 * report_since what the host's file calls and the kernel log show since then. Checks and runs
 * share one command context, whose check_only flag tells run_command which of the two is wanted.
 */
#include "session.h"

#include <algorithm>
#include <regex>

#include "host/files.h"
#include "host/kernel_log.h"
#include "host/module_loader.h"
#include "json_output.h"
#include "line_editor.h"
#include "output.h"
#include "session_commands.h"

namespace board {
namespace {

std::string joined(const words &w)
{
    std::string text;
    for (const auto &word : w)
        text += (text.empty() ? "" : " ") + word;
    return text;
}

// Runs one command and tells its failure: "pmd-board: WHERE: WORDS: why: the driver's lines".
command_status run_and_report(command_context &ctx, const script_command &c)
{
    // The mark comes before session_require_device and run_command, so the file calls and log
    // lines they cause count towards this command's failure.
    const report_mark mark = report_begin();
    json_begin(c.where(), c.words);
    command_status status = session_require_device(ctx, c.words);
    if (status == command_status::ok)
        status = run_command(ctx, c.words);
    if (status == command_status::ok) {
        json_end("ok", "");
        return status;
    }
    std::string message = take_command_message();
    // "i2c read: failed (-1)" after the words "i2c read ..." need not say "i2c read" twice.
    const std::string words_text = joined(c.words);
    // Only the text before the first ": " is compared: with the words "i2c read 0x10", the message
    // "i2c read: failed (-1)" becomes "failed (-1)". A message without ": " stays whole.
    if (const auto colon = message.find(": ");
        colon != std::string::npos && words_text.compare(0, colon, message, 0, colon) == 0)
        message.erase(0, colon + 2);
    if (status == command_status::failed) {
        const std::string nothing = result_text(-1);
        // A message that ends in the text for -1 gives no reason, so report_since may then fall
        // back on debug lines. The size test comes first because the subtraction would wrap round
        // for a shorter message.
        const bool says_nothing = message.size() >= nothing.size() &&
                                  message.compare(message.size() - nothing.size(), nothing.size(), nothing) == 0;
        const std::string driver = report_since(mark, says_nothing);
        if (!driver.empty())
            message += ": " + driver;
        json_end("failed", message);
        print_err("pmd-board: " + c.where() + ": " + joined(c.words) + ": " + message + "\n");
    } else {
        json_end("usage", message);
        print_err("pmd-board: " + c.where() + ": " + message + "\n");
    }
    return status;
}

command_status check(command_context &ctx, const script_command &c)
{
    // Without the driver there are no names to check a device command's words against, and the
    // command will fail saying why there is no device.
    if (session_require_device(ctx, c.words) != command_status::ok && !host::module_loaded()) {
        // The refusal is taken and dropped: run_and_report asks session_require_device again when
        // the command's turn comes, and tells it then.
        take_command_message();
        return command_status::ok;
    }
    ctx.check_only = true;
    const command_status status = run_command(ctx, c.words);
    // The real run uses this same context, so a flag left set would have run_and_report merely
    // check the command.
    ctx.check_only = false;
    if (status != command_status::ok) {
        const std::string message = take_command_message();
        if (json_enabled()) {
            json_begin(c.where(), c.words);
            json_end("usage", message);
        }
        print_err("pmd-board: " + c.where() + ": " + message + "\n");
    }
    return status;
}

} // namespace

report_mark report_begin()
{
    // The file calls are cleared, not counted, so a second report_begin also empties what an
    // earlier mark would have reported of them; only the log count of the earlier mark still
    // holds.
    host::kfile_calls_clear();
    return {host::printk_call_count()};
}

std::string report_since(const report_mark &mark, bool result_says_nothing)
{
    // A debug line says why only where no error line does, and then the last ones say it.
    constexpr size_t debug_lines_told = 3;
    // From "[ERROR x] f,42: no reply" this keeps "f" and "no reply", dropping the number and
    // trailing spaces.
    static const std::regex error_line("\\[ERROR [^\\]]*\\] *([A-Za-z0-9_]+) *,[0-9]+: *(.*?)\\s*$");
    static const std::regex debug_line("\\[DBG [^\\]]*\\] *([A-Za-z0-9_]+) *: *(.*?)\\s*$");
    std::vector<std::string> parts;
    const std::string root = host::kfile_root();
    const std::vector<host::file_call> calls = host::kfile_calls();
    for (size_t i = 0; i < calls.size(); i++) {
        const host::file_call &call = calls[i];
        // A calibration file that is not there yet is made: a failure the driver got past.
        const bool got_past = std::any_of(calls.begin() + static_cast<long>(i) + 1, calls.end(), [&](const auto &later) {
            return later.result >= 0 && ((later.op == host::file_op::open && later.path == call.path) ||
                                         (later.op == host::file_op::rename && later.new_path == call.path));
        });
        // An open that failed with -2 is left out once a later rename onto the same path returns
        // 0, but it is told if only a write followed.
        if (call.result < 0 && !got_past)
            parts.push_back(std::string(host::file_op_name(call.op)) + " " + root + call.path + ": " +
                            errno_text(call.result));
    }
    std::vector<std::string> errors, debug;
    for (const auto &call : host::printk_calls_since(mark.log)) {
        const std::string text = for_stream(nullptr, call.text);
        std::smatch m;
        if (std::regex_search(text, m, error_line))
            errors.push_back(m[1].str() + ": " + m[2].str());
        else if (std::regex_search(text, m, debug_line) && !m[2].str().empty())
            debug.push_back(m[1].str() + ": " + m[2].str());
    }
    // When there are error lines, debug may stay filled: the loop below then reads errors instead.
    if (errors.empty() && !result_says_nothing)
        debug.clear();
    // Of five debug lines the first two go, and the latest three stay in their order.
    if (debug.size() > debug_lines_told)
        debug.erase(debug.begin(), debug.end() - debug_lines_told);
    for (const auto &line : errors.empty() ? debug : errors)
        parts.push_back(line);
    std::string text;
    for (const auto &part : parts)
        text += (text.empty() ? "" : "; ") + part;
    return text;
}

int check_script(command_context &ctx, const std::vector<script_command> &commands)
{
    // The first wrong command ends the check, so one call tells at most one of them.
    for (const auto &c : commands) {
        if (check(ctx, c) != command_status::ok)
            return exit_usage;
    }
    return exit_ok;
}

int run_script(command_context &ctx, const std::vector<script_command> &commands, const session_settings &s)
{
    if (const int checked = check_script(ctx, commands); checked != exit_ok)
        return checked;
    int status = exit_ok;
    for (const auto &c : commands) {
        const command_status result = run_and_report(ctx, c);
        // A command can pass the check unexamined while no driver is loaded and prove wrong only
        // here; that ends the script even with keep_going.
        if (result == command_status::usage)
            return exit_usage;
        // With keep_going, later successes leave the status at exit_command_failed.
        if (result == command_status::failed) {
            status = exit_command_failed;
            if (!s.keep_going)
                break;
        }
    }
    return status;
}

int run_input(command_context &ctx, FILE *in, bool terminal, const session_settings &s)
{
    line_editor editor(in, terminal);
    int status = exit_ok;
    std::string line;
    for (unsigned number = 1; editor.read_line(&line); number++) {
        const script_parse parsed = parse_script(line, "stdin", number);
        if (!parsed.error.empty()) {
            print_err("pmd-board: " + parsed.error + "\n");
            if (!terminal)
                return exit_usage;
            continue;
        }
        for (const auto &c : parsed.commands) {
            // Earlier commands of the same line have already run by now. On a terminal only the
            // rest of this line is dropped, and the next line is read.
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
        }
    }
    // Piped input with keep_going still ends with the status of an earlier failure.
    return terminal ? exit_ok : status;
}

} // namespace board
