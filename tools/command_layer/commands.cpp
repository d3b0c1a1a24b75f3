/*
 * Turns a command's words into a call: run_command looks the first word up in three tables, the
 * device commands, the tool's own and the common ones, and calls the function found there. A
 * function that fails returns through usage_error or command_failed, which leave the message and
 * the request's result in file-level variables for the caller to fetch afterwards. Help,
 * completion and the spelling suggestions read the same tables and their forms. The tool's table
 * is empty until set_tool_commands fills it, so that call comes before the first command.
 */
#include "commands.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "device_commands.h"
#include "expect_commands.h"
#include "json_output.h"
#include "output.h"
#include "register_names.h"

namespace tools {

namespace {

// One slot, overwritten by the next usage error or failure, so the caller takes it before running
// another command.
std::string command_message;
long failed_result = 0;
bool reason_known = false;
// The type a signal handler may write and the normal flow may read.
volatile std::sig_atomic_t interrupted = 0;

} // namespace

void interrupt_request()
{
    interrupted = 1;
}

bool interrupt_pending()
{
    return interrupted != 0;
}

// Nothing in this file resets the flag by itself: once set, it reads as pending until this is
// called.
void interrupt_clear()
{
    interrupted = 0;
}

// Leaves failed_result and reason_known as the last failure set them; they say nothing about a
// usage error.
command_status usage_error(const std::string &message)
{
    command_message = message;
    return command_status::usage;
}

std::string errno_text(long result)
{
    // Takes the negated errno: -16 becomes 16, which gives "-16 EBUSY (Device or resource busy)".
    // strerrorname_np returns null for a number it does not know, hence the "E?".
    const int e = static_cast<int>(-result);
    const char *name = strerrorname_np(e);
    return std::to_string(result) + " " + (name != nullptr ? name : "E?") + " (" + std::strerror(e) + ")";
}

std::string result_text(long result)
{
    // Tested before the other negatives, or the driver's plain -1 would be shown as errno 1,
    // EPERM.
    if (result == -1)
        return "failed (-1)";
    if (result < 0)
        return errno_text(result);
    return std::to_string(result) + (result == 1 ? " byte" : " bytes") + " not copied";
}

command_status command_failed(const std::string &what, long result)
{
    json_set("result", result);
    command_message = what + ": " + result_text(result);
    failed_result = result;
    reason_known = false;
    return command_status::failed;
}

command_status command_failed(const std::string &why)
{
    command_message = why;
    // Cleared so that the result of an earlier request is not reported with a failure that has
    // none.
    failed_result = 0;
    reason_known = false;
    return command_status::failed;
}

command_status command_failed(const std::string &what, long result, const std::string &reason)
{
    // Has to come first: it resets reason_known and writes the message that the reason is appended
    // to. With an empty reason the outcome is that of the two-argument form.
    command_failed(what, result);
    if (!reason.empty()) {
        command_message += ": " + reason;
        reason_known = true;
    }
    return command_status::failed;
}

long last_failed_result()
{
    return failed_result;
}

bool last_reason_known()
{
    return reason_known;
}

std::string take_command_message()
{
    std::string m;
    // The swap leaves command_message empty, so a second call returns an empty string.
    m.swap(command_message);
    return m;
}

std::string ioctl_label(uint64_t number)
{
    // Room for the longest case: 8 characters of prefix, 16 hex digits and the terminating null
    // make 25. Shorter numbers are padded to 8 digits, so 0x4F0C shows as 0x00004F0C.
    char text[32];
    std::snprintf(text, sizeof text, "ioctl 0x%08llX", static_cast<unsigned long long>(number));
    return text;
}
namespace {

struct tool_table {
    const command *first = nullptr;
    size_t count = 0;
    command_forms forms{nullptr, 0};
};

tool_table &tool()
{
    // Built on first use, so it is ready whichever caller comes first; with count 0 the searches
    // and listings pass over it.
    static tool_table t;
    return t;
}

command_status cmd_echo(command_context &ctx, const words &w)
{
    if (ctx.check_only)
        return command_status::ok;
    std::string text;
    // Words are joined by one blank each, so {"echo", "a", "b"} prints "a b", however they were
    // spaced when typed.
    for (size_t i = 1; i < w.size(); i++)
        text += (i > 1 ? " " : "") + w[i];
    print_out(text + "\n");
    return command_status::ok;
}

bool is_command(const std::string &verb);

// Joins the close names as "a or b"; empty when none is close, which callers use to drop the "did
// you mean".
std::string suggestion(const std::string &text, const std::vector<std::string> &names)
{
    std::string near;
    for (const auto &name : closest_names(text, names))
        near += (near.empty() ? "" : " or ") + name;
    return near;
}

command_status cmd_help(command_context &ctx, const words &w)
{
    if (w.size() > 2)
        return usage_error("help [COMMAND]");
    // Checked before check_only returns, so that a mere check already reports an unknown name.
    if (w.size() == 2 && !is_command(w[1])) {
        const std::string near = suggestion(w[1], command_verbs());
        return usage_error("help: no command '" + w[1] + "'" + (near.empty() ? "" : " (did you mean " + near + "?)"));
    }
    if (ctx.check_only)
        return command_status::ok;
    print_out(w.size() == 2 ? command_help(w[1]) : command_help());
    return command_status::ok;
}

command_status cmd_exit(command_context &ctx, const words &w)
{
    if (w.size() != 1)
        return usage_error(w[0] + " takes no arguments");
    if (!ctx.check_only)
        ctx.leave = true;
    return command_status::ok;
}

// What every tool has beside the device commands and its own.
const command common_commands[] = {
    {"echo", cmd_echo}, {"help", cmd_help}, {"exit", cmd_exit}, {"quit", cmd_exit}, {"expect", cmd_expect}};

const command_form common_forms[] = {
    {"echo", nullptr, nullptr, "echo TEXT", "print TEXT", "echo done", nullptr},
    {"help", nullptr, nullptr, "help [COMMAND]", "this list, or COMMAND's forms with an example of each", "help reg",
     nullptr},
    {"source", nullptr, nullptr, "source FILE", "FILE's commands, checked and run in its place", "source checks.pmd",
     nullptr},
    {"exit", "quit", nullptr, "exit, quit",
     "end the session; on a terminal ^D ends it too, and ^C cancels the line being typed, or stops the running command "
     "before its next request (the rest of its line does not run) and the shell goes on",
     "exit", nullptr},
};

constexpr char names_help[] = "CLIENT is reg, iram, dram or a number 0 to 255; REG is BLOCK.REGISTER (CRT.CPU_STATUS)\n"
                              "or an address. Numbers are decimal, 0x hex or 0b binary, never octal.\n";

std::vector<command_forms> all_forms()
{
    // common_forms is shown in two halves, echo and help before the expect forms, source and exit
    // after them. The counts are written out, so a row added to that table needs them changed too.
    return {device_command_forms(), tool().forms, {common_forms, 2}, expect_forms(), {common_forms + 2, 2}};
}

// An exact, case-sensitive match; the pointer returned points into the table itself, null when
// nothing matches.
const command *find(const command *first, size_t count, const std::string &verb)
{
    for (size_t i = 0; i < count; i++) {
        if (verb == first[i].verb)
            return &first[i];
    }
    return nullptr;
}

bool is_command(const std::string &verb)
{
    return find(device_commands(), device_command_count(), verb) != nullptr ||
           find(tool().first, tool().count, verb) != nullptr ||
           find(common_commands, sizeof common_commands / sizeof common_commands[0], verb) != nullptr;
}

} // namespace

void set_tool_commands(const command *first, size_t count, command_forms forms)
{
    // Keeps the pointer, not a copy of the rows, so the tool's table must live as long as commands
    // are run.
    tool() = {first, count, forms};
}

bool is_device_command(const std::string &verb)
{
    return find(device_commands(), device_command_count(), verb) != nullptr;
}

std::string command_help()
{
    std::string text = "Commands (separate several with ';' or newlines; help COMMAND shows one with examples):\n";
    for (const command_forms &forms : all_forms())
        text += forms_help(forms);
    return text + names_help;
}

std::string command_help(const std::string &verb)
{
    // What the words in capitals are, where its forms have any.
    bool has_arguments = false;
    for (const command_forms &forms : all_forms()) {
        for (size_t i = 0; i < forms.count; i++) {
            const std::string shown = forms.first[i].shown;
            // A capital in the form marks a placeholder: "echo TEXT" gets names_help appended,
            // "exit, quit" does not.
            if (verb == forms.first[i].verb && std::any_of(shown.begin(), shown.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
                has_arguments = true;
        }
    }
    return verb_help(all_forms(), verb) + (has_arguments ? names_help : "");
}

std::vector<std::string> command_verbs()
{
    std::vector<std::string> verbs;
    for (size_t i = 0; i < tool().count; i++)
        verbs.push_back(tool().first[i].verb);
    for (size_t i = 0; i < device_command_count(); i++)
        verbs.push_back(device_commands()[i].verb);
    for (const command &c : common_commands)
        verbs.push_back(c.verb);
    verbs.push_back("source"); // read where commands are read (script.h)
    return verbs;
}

command_status run_command(command_context &ctx, const words &w)
{
    if (w.empty())
        return command_status::ok;
    // The first table with the verb wins, so a tool's command named like a device command would
    // never be reached here.
    const command *c = find(device_commands(), device_command_count(), w[0]);
    if (c == nullptr)
        c = find(tool().first, tool().count, w[0]);
    if (c == nullptr)
        c = find(common_commands, sizeof common_commands / sizeof common_commands[0], w[0]);
    // A second word a step from one its command takes: the closest, before the command's usage.
    if (c != nullptr && w.size() >= 2) {
        const std::vector<std::string> subs = verb_subs(all_forms(), w[0]);
        // Applies only to verbs that have sub-commands. Without a close name the words go on to
        // the command, which judges them itself.
        if (!subs.empty() && std::find(subs.begin(), subs.end(), w[1]) == subs.end()) {
            if (const std::string near = suggestion(w[1], subs); !near.empty())
                return usage_error(w[0] + " " + w[1] + ": no such command (did you mean " + w[0] + " " + near +
                                   "? try: help " + w[0] + ")");
        }
    }
    // With check_only set the function is still called; each command has to test the flag before
    // it acts.
    if (c != nullptr)
        return c->run(ctx, w);
    std::string near;
    for (const auto &name : closest_names(w[0], command_verbs()))
        near += (near.empty() ? "" : " or ") + name;
    return usage_error("unknown command '" + w[0] + "' (" + (near.empty() ? "" : "did you mean " + near + "? ") + "try: help)");
}

} // namespace tools
