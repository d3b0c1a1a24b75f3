/*
 * Puts the device's rows, the tool's own and the shared ones into one list of tables, and finds
 * and runs the command that a list of words names. run_command looks up the first word, holds the
 * second against those the verb takes and calls the row's runner, which judges the rest; expect
 * goes back through run_command for its inner command. A runner is called with check_only to judge
 * the words without acting, so each must test it before any effect. The tool's rows are shared
 * state that set_tool_commands must fill before a lookup can find them.
 */
#include "command_set.h"

#include <algorithm>

#include "command_help.h"
#include "command_result.h"
#include "device.h"
#include "device_commands.h"
#include "expect_commands.h"
#include "output.h"
#include "register_names.h"

namespace tools {
namespace {

// Until it is set this table has a count of 0, and the loops over the tables pass it by.
command_table tool_rows;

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

bool is_command(const std::string &verb);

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
    // The name is judged before check_only is looked at, so a misspelt one is refused in the check
    // already.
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
    // Only the flag is set; whoever reads the commands has to act on it. Setting it during a check
    // would end the session for an exit that has not run yet.
    if (!ctx.check_only)
        ctx.leave = true;
    return command_status::ok;
}

// Every way of calling a verb, as its usage error says them: "expect reg REG VALUE | ...".
std::string verb_usage(command_table table, const std::string &verb)
{
    std::string usage;
    for (size_t i = 0; i < table.count; i++) {
        if (row_is_of(table.first[i], verb))
            usage += (usage.empty() ? "" : " | ") + row_shown(table.first[i]);
    }
    return usage;
}

const char *status_name(command_status s)
{
    // expect_status compares these words with the one typed after expect, so they must stay the
    // same as those in cmd_expect and expect_rows.
    return s == command_status::ok ? "ok" : s == command_status::failed ? "failed" : "usage";
}

// expect ok|failed|usage COMMAND...: the command run (checked first, as a script is), its status
// held to the word.
command_status expect_status(command_context &ctx, const words &w, const std::string &usage)
{
    if (w.size() < 3)
        return usage_error(usage);
    const words inner(w.begin() + 2, w.end());
    if (!expect_may_run(inner[0]))
        return usage_error("expect " + w[1] + ": COMMAND is any command but expect, exit and quit");
    if (ctx.check_only) {
        // A command expected to be refused is checked when it runs.
        if (w[1] == "usage")
            return command_status::ok;
        // check_only is still set, so this only checks the inner words. A refusal is told again as
        // expect's own usage error, with the inner message taken and put behind the prefix.
        const command_status checked = run_command(ctx, inner);
        return checked == command_status::ok ? checked : usage_error("expect " + w[1] + ": " + take_command_message());
    }
    command_status got = command_status::failed;
    std::string why;
    // A verb the device gives a reason against counts as failed without being run, so "expect
    // failed" holds for it. The test for a device command comes first, so that ctx.dev is not
    // touched for a command such as echo.
    if (is_device_command(inner[0]) && !(why = ctx.dev->unavailable(inner[0])).empty()) {
        got = command_status::failed;
    } else {
        // The inner command is checked before it runs, so wrong words end as usage with nothing
        // done. check_only is false on arrival here, and must be put back to false before the real
        // run, which would otherwise only check again.
        ctx.check_only = true;
        got = run_command(ctx, inner);
        ctx.check_only = false;
        if (got == command_status::ok)
            got = run_command(ctx, inner);
        // The message is taken even when the status is the expected one; left in place, it could
        // be mistaken for that of a later command.
        why = take_command_message();
    }
    // For "expect failed msg get 1" with an inner command that succeeds, this says "the command
    // ended ok, not failed".
    if (status_name(got) != w[1])
        return expectation_failed(ctx, "the command ended " + std::string(status_name(got)) + ", not " + w[1] +
                                           (why.empty() ? "" : " (" + why + ")"));
    return command_status::ok;
}

// Declared ahead because the rows below point to it, while its body builds the usage from those
// same rows.
command_status cmd_expect(command_context &ctx, const words &w);

// What every tool has beside the device commands and its own, in two parts that help shows
// around expect's.
constexpr command_row shell_rows[] = {
    {.verb = "echo", .args = "TEXT", .summary = "print TEXT", .example = "echo done", .run = cmd_echo},
    {.verb = "help",
     .args = "[COMMAND]",
     .summary = "this list, or COMMAND's forms with an example of each",
     .example = "help reg",
     .run = cmd_help},
};

constexpr command_row expect_rows[] = {
    {.verb = "expect",
     .sub = "reg",
     .args = "REG VALUE",
     .summary = "fail unless REG reads VALUE",
     .example = "expect reg CRT.CPU_STATUS 0",
     .run = cmd_expect},
    {.verb = "expect",
     .sub = "field",
     .args = "REG.FIELD VALUE",
     .summary = "fail unless the field reads VALUE",
     .example = "expect field CRT.DIGITAL_BLOCK_RESET_CONFIG.CFG_CPU_RST 0",
     .run = cmd_expect},
    {.verb = "expect",
     .sub = "msg",
     .args = "ID INDEX VALUE",
     .summary = "fail unless word INDEX (from 0) of get message ID is VALUE",
     .example = "expect msg 0 7 0x0008",
     .run = cmd_expect},
    {.verb = "expect",
     .sub = "ok|failed|usage",
     .args = "COMMAND...",
     .summary = "run COMMAND; fail unless it ends so",
     .example = "expect failed msg get 1",
     .run = cmd_expect},
};

constexpr command_row session_rows[] = {
    // Read where commands are read (script.h), so that it is a word of scripts, never run.
    {.verb = "source",
     .args = "FILE",
     .summary = "FILE's commands, checked and run in its place",
     .example = "source checks.pmd"},
    {.verb = "exit",
     .alias = "quit",
     .summary = "end the session; on a terminal ^D ends it too, and ^C cancels the line being typed, or stops the "
                "running command before its next request (the rest of its line does not run) and the shell goes on",
     .example = "exit",
     .run = cmd_exit,
     .prompt_only = true},
};

// Sorts by the second word and checks the count where it is fixed: four words for reg and field
// (expect, reg, REG, VALUE), five for msg. Whatever does not fit gets the usage of all the expect
// forms.
command_status cmd_expect(command_context &ctx, const words &w)
{
    const std::string usage = verb_usage(table_of(expect_rows), "expect");
    if (w.size() >= 2 && (w[1] == "reg" || w[1] == "field"))
        return w.size() == 4 ? expect_register(ctx, w) : usage_error(usage);
    if (w.size() >= 2 && w[1] == "msg")
        return w.size() == 5 ? expect_message(ctx, w) : usage_error(usage);
    if (w.size() >= 2 && (w[1] == "ok" || w[1] == "failed" || w[1] == "usage"))
        return expect_status(ctx, w, usage);
    return usage_error(usage);
}

constexpr char names_help[] = "CLIENT is reg, iram, dram or a number 0 to 255; REG is BLOCK.REGISTER (CRT.CPU_STATUS)\n"
                              "or an address. Numbers are decimal, 0x hex or 0b binary, never octal.\n";

// The row of the verb that runs it, in the tables in order.
const command_row *runner_of(const std::string &verb)
{
    for (const command_table &table : command_tables()) {
        for (size_t i = 0; i < table.count; i++) {
            // Rows without a runner are passed over, so a word that has only such rows is not a
            // command here. The first match is enough, as a verb's rows share one runner. The
            // pointer leads to the row itself, not into the temporary vector of tables.
            if (row_is_of(table.first[i], verb) && table.first[i].run != nullptr)
                return &table.first[i];
        }
    }
    return nullptr;
}

bool is_command(const std::string &verb)
{
    return runner_of(verb) != nullptr;
}

} // namespace

void set_tool_commands(command_table own)
{
    // Keeps the pointer and the count, not the rows, so the table passed in must live as long as
    // commands are looked up.
    tool_rows = own;
}

std::vector<command_table> command_tables()
{
    // The order counts: help lists the tables in it, runner_of lets an earlier table win when two
    // have the same verb, and command_verbs relies on the device's table being at 0 and the tool's
    // at 1.
    return {device_command_table(), tool_rows, table_of(shell_rows), table_of(expect_rows), table_of(session_rows)};
}

bool is_device_command(const std::string &verb)
{
    const command_table device = device_command_table();
    return std::any_of(device.first, device.first + device.count, [&](const command_row &r) { return row_is_of(r, verb); });
}

std::string command_help()
{
    std::string text = "Commands (separate several with ';' or newlines; help COMMAND shows one with examples):\n";
    for (const command_table &table : command_tables())
        text += forms_help(table);
    return text + names_help;
}

std::string command_help(const std::string &verb)
{
    // What the words in capitals are, where its rows have any.
    bool has_arguments = false;
    for (const command_table &table : command_tables()) {
        for (size_t i = 0; i < table.count; i++) {
            // A capital letter in the row as shown is taken as the sign of an argument: "reg read
            // REG" brings the note on names, "exit, quit" does not.
            const std::string shown = row_shown(table.first[i]);
            if (row_is_of(table.first[i], verb) &&
                std::any_of(shown.begin(), shown.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
                has_arguments = true;
        }
    }
    return verb_help(command_tables(), verb) + (has_arguments ? names_help : "");
}

std::vector<std::string> command_verbs()
{
    std::vector<std::string> verbs;
    // A verb has a row for each of its forms, so repeats are dropped and the first place found
    // stands.
    auto add = [&verbs](const std::string &verb) {
        if (std::find(verbs.begin(), verbs.end(), verb) == verbs.end())
            verbs.push_back(verb);
    };
    std::vector<command_table> tables = command_tables();
    // The swap is made in a local copy; the order used for help and lookup is unaffected.
    std::swap(tables[0], tables[1]); // the tool's own first
    // Words that are no command's own runner (source, read where commands are read) last.
    for (bool runs : {true, false}) {
        for (const command_table &table : tables) {
            for (size_t i = 0; i < table.count; i++) {
                const command_row &r = table.first[i];
                if ((r.run != nullptr) != runs)
                    continue;
                add(r.verb);
                if (r.alias != nullptr)
                    add(r.alias);
            }
        }
    }
    return verbs;
}

// A verb that no row has passes this test, and run_command then refuses it as unknown, with its
// suggestions. Rows of expect are recognised by their runner, which rules out an expect within an
// expect.
bool expect_may_run(const std::string &verb)
{
    for (const command_table &table : command_tables()) {
        for (size_t i = 0; i < table.count; i++) {
            const command_row &r = table.first[i];
            if (row_is_of(r, verb) && (r.prompt_only || r.run == cmd_expect))
                return false;
        }
    }
    return true;
}

command_status run_command(command_context &ctx, const words &w)
{
    // An empty list of words counts as done, and the lines below may read w[0].
    if (w.empty())
        return command_status::ok;
    const command_row *c = runner_of(w[0]);
    // A second word a step from one its command takes: the closest, before the command's usage.
    if (c != nullptr && w.size() >= 2) {
        // The list is empty unless every row of the verb takes a second word, so a verb whose
        // second word may be an argument skips this test.
        const std::vector<std::string> subs = verb_subs(command_tables(), w[0]);
        if (!subs.empty() && std::find(subs.begin(), subs.end(), w[1]) == subs.end()) {
            // With no close name the word goes on to the runner, which answers with its own usage.
            if (const std::string near = suggestion(w[1], subs); !near.empty())
                return usage_error(w[0] + " " + w[1] + ": no such command (did you mean " + w[0] + " " + near +
                                   "? try: help " + w[0] + ")");
        }
    }
    if (c != nullptr)
        return c->run(ctx, w);
    std::string near;
    for (const auto &name : closest_names(w[0], command_verbs()))
        near += (near.empty() ? "" : " or ") + name;
    return usage_error("unknown command '" + w[0] + "' (" + (near.empty() ? "" : "did you mean " + near + "? ") + "try: help)");
}

} // namespace tools
