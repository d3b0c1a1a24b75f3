/*
 * Finds a command by its first word in three tables, the device commands, the tool's own and the
 * common ones, and runs it with the caller's context. A command answers with a status only; the
 * reason for a usage error or a failure waits in one shared string until the caller takes it. The
 * tool's table has to be set before its commands can be found. An interrupt is just a flag that
 * the signal handler raises and running code polls.
 */
#include "commands.h"

#include <csignal>
#include <cstdio>
#include <cstring>

#include "device_commands.h"
#include "expect_commands.h"
#include "json_output.h"
#include "output.h"
#include "register_names.h"

namespace board {

namespace {

// Holds one message: a second error before take_command_message replaces the first.
std::string command_message;
// volatile sig_atomic_t is a type that a signal handler may write while the main code reads it.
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

void interrupt_clear()
{
    interrupted = 0;
}

command_status usage_error(const std::string &message)
{
    command_message = message;
    return command_status::usage;
}

std::string errno_text(long result)
{
    // Results carry the errno negated, so -16 becomes 16, EBUSY. strerrorname_np returns null for
    // a number it does not know, and the text then shows E? in its place.
    const int e = static_cast<int>(-result);
    const char *name = strerrorname_np(e);
    return std::to_string(result) + " " + (name != nullptr ? name : "E?") + " (" + std::strerror(e) + ")";
}

std::string result_text(long result)
{
    // Tested before the other negatives, since errno_text would read -1 as EPERM.
    if (result == -1)
        return "failed (-1)";
    if (result < 0)
        return errno_text(result);
    return std::to_string(result) + (result == 1 ? " byte" : " bytes") + " not copied";
}

command_status command_failed(const std::string &what, long result)
{
    // The raw number goes to the JSON output, while the message has it in words.
    json_set("result", result);
    command_message = what + ": " + result_text(result);
    return command_status::failed;
}

command_status command_failed(const std::string &why)
{
    command_message = why;
    return command_status::failed;
}

std::string take_command_message()
{
    std::string m;
    // The swap leaves the shared string empty, so an old message cannot be told again for a later
    // command.
    m.swap(command_message);
    return m;
}

std::string ioctl_label(uint64_t number)
{
    char text[32];
    std::snprintf(text, sizeof text, "ioctl 0x%08llX", static_cast<unsigned long long>(number));
    return text;
}
namespace {

struct tool_table {
    const command *first = nullptr;
    size_t count = 0;
    const char *help = "";
};

// A static inside a function is made at its first use, so the table can be set from any start-up
// code. Until then its count is 0 and a search finds nothing.
tool_table &tool()
{
    static tool_table t;
    return t;
}

command_status cmd_echo(command_context &ctx, const words &w)
{
    if (ctx.check_only)
        return command_status::ok;
    std::string text;
    for (size_t i = 1; i < w.size(); i++)
        text += (i > 1 ? " " : "") + w[i];
    print_out(text + "\n");
    return command_status::ok;
}

// Declared ahead because cmd_help is an entry of common_commands, the table that is_command itself
// searches.
bool is_command(const std::string &verb);

command_status cmd_help(command_context &ctx, const words &w)
{
    // The name is only checked for being a command; the list printed is the whole one either way.
    if (w.size() >= 2 && !is_command(w[1]))
        return usage_error("help: no command '" + w[1] + "'");
    if (ctx.check_only)
        return command_status::ok;
    print_out(command_help());
    return command_status::ok;
}

command_status cmd_exit(command_context &ctx, const words &w)
{
    if (w.size() != 1)
        return usage_error(w[0] + " takes no arguments");
    // Only raises a flag; ending the session is left to the code that owns the context.
    if (!ctx.check_only)
        ctx.leave = true;
    return command_status::ok;
}

// What every tool has beside the device commands and its own.
const command common_commands[] = {
    {"echo", cmd_echo}, {"help", cmd_help}, {"exit", cmd_exit}, {"quit", cmd_exit}, {"expect", cmd_expect}};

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

void set_tool_commands(const command *first, size_t count, const char *help)
{
    // The pointers are kept and the entries not copied, so the table and the help text must live
    // as long as commands are run.
    tool() = {first, count, help};
}

bool is_device_command(const std::string &verb)
{
    return find(device_commands(), device_command_count(), verb) != nullptr;
}

std::string command_help()
{
    return std::string("Commands (separate several with ';' or newlines):\n") + device_command_help() + tool().help +
           "  echo TEXT                      print TEXT\n"
           "  help                           this list\n" +
           std::string(expect_help) +
           "  source FILE                    FILE's commands, checked and run in its place\n"
           "  exit, quit                     end the session; on a terminal ^D ends it too, and ^C\n"
           "                                 cancels the line being typed, or stops the running\n"
           "                                 command before its next request (the rest of its\n"
           "                                 line does not run) and the shell goes on\n"
           "CLIENT is reg, iram, dram or a number 0 to 255; REG is BLOCK.REGISTER (CRT.CPU_STATUS)\n"
           "or an address. Numbers are decimal, 0x hex or 0b binary, never octal.\n";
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
    // not be reached. The check_only mode takes the same path, and each command must honour it
    // itself.
    const command *c = find(device_commands(), device_command_count(), w[0]);
    if (c == nullptr)
        c = find(tool().first, tool().count, w[0]);
    if (c == nullptr)
        c = find(common_commands, sizeof common_commands / sizeof common_commands[0], w[0]);
    if (c != nullptr)
        return c->run(ctx, w);
    std::string near;
    for (const auto &name : closest_names(w[0], command_verbs()))
        near += (near.empty() ? "" : " or ") + name;
    return usage_error("unknown command '" + w[0] + "' (" + (near.empty() ? "" : "did you mean " + near + "? ") + "try: help)");
}

} // namespace board
