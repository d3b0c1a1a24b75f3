/*
 * Defines the virtual board's own commands as a constant table of rows, each naming the function
 * that runs it, and installs that table as the tool's commands. Rows with the same verb share one
 * function, which tells the forms apart from the words it is given. The handlers here check their
 * words first, return before touching the board when ctx.check_only is set, and only then read or
 * change the host's state. Keeping that order lets a script be checked without side effects while
 * its usage errors still show.
 */
#include "board_commands.h"

#include <cstdio>
#include <map>
#include <string>

#include "bus_report.h"
#include "clock_commands.h"
#include "dmesg_raw.h"
#include "host/board.h"
#include "host/ext_irq.h"
#include "host/gpon_stack.h"
#include "host/kernel_log.h"
#include "host/transport.h"
#include "log_mirror.h"
#include "mem_commands.h"
#include "model/pmd_model.h"
#include "session_commands.h"
#include "tools/command_layer/command_result.h"
#include "tools/command_layer/command_set.h"
#include "tools/command_layer/json_output.h"
#include "tools/command_layer/output.h"
#include "user_memory.h"

namespace pmd_board {

using namespace tools;
namespace {

// Raises the alarm and reports what came of it, as differences between counters read before and
// after. With 3 deliveries before and 4 after, it prints "delivered 1".
command_status cmd_alarm(command_context &ctx, const words &w)
{
    if (w.size() != 1)
        return usage_error("alarm takes no arguments");
    if (ctx.check_only)
        return command_status::ok;
    const auto &p = host::board_current_profile();
    // A board may have no alarm interrupt, so alarm_irq is tested before it is dereferenced here
    // and below. The 0 for such a board is never printed.
    const uint64_t delivered = p.alarm_irq ? host::irq_deliveries(*p.alarm_irq) : 0;
    const uint64_t callbacks = host::gpon_callback_runs();
    // Both counters have to be read before this call; read later, they would already include this
    // alarm.
    host::board_raise_alarm();
    std::string out = "alarm: ";
    if (p.alarm_irq) {
        out += "interrupt " + std::to_string(*p.alarm_irq) + " delivered " +
               std::to_string(host::irq_deliveries(*p.alarm_irq) - delivered) + ", line " +
               (host::irq_enabled(*p.alarm_irq) ? "enabled" : "masked");
    } else {
        out += "no alarm interrupt on this board";
    }
    // Reported with or without an interrupt: the callback count and the PMD's own alarm state do
    // not depend on alarm_irq.
    out += ", GPON callback ran " + std::to_string(host::gpon_callback_runs() - callbacks) + ", PMD alarm " +
           (host::board_pmd().alarm_asserted() ? "still raised" : "acknowledged") + "\n";
    print_out(out);
    return command_status::ok;
}

command_status cmd_log(command_context &ctx, const words &w)
{
    static const std::map<std::string, int> levels = {
        {"debug", host::log_level_debug}, {"error", host::log_level_error}, {"off", host::log_level_off}};
    // The word count is tested before w[1] is read. A wrong count and an unknown level both end at
    // levels.end(), so one usage message serves both, also when the command is only being checked.
    auto it = w.size() == 2 ? levels.find(w[1]) : levels.end();
    if (it == levels.end())
        return usage_error("log debug|error|off");
    if (ctx.check_only)
        return command_status::ok;
    output_set_log_level(it->second);
    return command_status::ok;
}

command_status cmd_bus(command_context &ctx, const words &w)
{
    if (w.size() != 1)
        return usage_error("bus takes no arguments");
    if (ctx.check_only)
        return command_status::ok;
    // These are running totals and are not reset here, so two bus commands in a row show the
    // second total including the first. The cost of one step needs a difference, as bus_since
    // takes it.
    const auto traffic = host::transport_get_stats();
    const unsigned khz = host::board_current_profile().i2c_khz;
    json_set("transfers", traffic.calls);
    json_set("bytes", traffic.bytes);
    json_set("clocks", traffic.clocks);
    json_set("khz", khz);
    // Clocks divided by kHz are milliseconds. The cast keeps the fraction: 150 clocks at 400 kHz
    // are 0.375 ms, where integer division would give 0.
    json_set("ms", static_cast<double>(traffic.clocks) / khz);
    print_out(bus_cost("bus", traffic, khz));
    return command_status::ok;
}

command_status cmd_dmesg(command_context &ctx, const words &w)
{
    // Any further word hands the whole command over, so cmd_dmesg_raw has to judge the words and
    // honour check_only itself.
    if (w.size() != 1)
        return cmd_dmesg_raw(ctx, w);
    if (ctx.check_only)
        return command_status::ok;
    const std::string log = host::dmesg();
    std::vector<std::string> lines;
    // Splits the log for the JSON field: "a\nb\n" gives "a" and "b", with no empty line for the
    // final newline. Blank lines within the log are kept, and a last line without a newline is
    // still taken.
    for (size_t at = 0; at < log.size();) {
        const size_t end = log.find('\n', at);
        // A null stream makes for_stream remove colour sequences whatever the colour mode is, so
        // the JSON lines never carry them. The plain text below is passed on with its sequences in
        // place.
        lines.push_back(for_stream(nullptr, log.substr(at, end == std::string::npos ? std::string::npos : end - at)));
        at = end == std::string::npos ? log.size() : end + 1;
    }
    json_set("lines", lines);
    print_out(log);
    return command_status::ok;
}

// The user memory's addresses, from its table.
std::string user_memory_help()
{
    // snprintf cuts the text at 299 characters rather than overrun the buffer, so longer names or
    // wording in the format may need a larger one. The return copies it into a string.
    char memory[300];
    std::snprintf(memory, sizeof memory,
                  "the user memory: the %s at 0x%08X (%u bytes) and the %s at 0x%08X (%u bytes), each with a guard "
                  "page after it, kept for the whole run; ioctl NUMBER ADDRESS reaches them",
                  user_buffer.name, user_buffer.address, user_buffer.size, user_record.name, user_record.address,
                  user_record.size);
    return memory;
}

// The board's own commands, a row for each way of calling them.
constexpr command_row rows[] = {
    {.verb = "dmesg", .summary = "the kernel log so far", .example = "dmesg", .run = cmd_dmesg},
    {.verb = "dmesg",
     .sub = "--raw",
     .summary = "the same, each line led by its level as <N>",
     .example = "dmesg --raw",
     .run = cmd_dmesg},
    {.verb = "log",
     .sub = "debug|error|off",
     .summary = "the driver's lines to show from now (what the driver writes at all: the profile's log_level)",
     .example = "log error",
     .run = cmd_log},
    {.verb = "alarm", .summary = "the PMD raises its alarm line", .example = "alarm", .run = cmd_alarm},
    {.verb = "bus", .summary = "I2C transfers, bytes and clocks so far", .example = "bus", .run = cmd_bus},
    {.verb = "insmod", .summary = "load the driver and open laser_dev's minor 0", .example = "insmod", .run = cmd_insmod},
    {.verb = "rmmod",
     .summary = "close laser_dev's descriptors, unload the driver, show what the board took back and the devices left",
     .example = "rmmod",
     .run = cmd_rmmod},
    {.verb = "open",
     .args = "MINOR [ro|wo|rw]",
     .summary = "open laser_dev's MINOR read-only, write-only or both (rw, the default); the commands on laser_dev "
                "use the descriptor opened last",
     .example = "open 1 ro",
     .run = cmd_open},
    {.verb = "close", .args = "[FD]", .summary = "close FD, or the descriptor opened last", .example = "close", .run = cmd_close},
    {.verb = "tick",
     .args = "SECONDS",
     .summary = "move the virtual clock on (--clock virtual) and run the timers that fall due: timer runs, worker "
                "cycles",
     .example = "tick 60",
     .run = cmd_tick},
    {.verb = "mem",
     .sub = "read",
     .args = "ADDRESS LEN",
     .summary = "bytes of the board's user memory, as a hex dump",
     .run = cmd_mem,
     .more = user_memory_help},
    {.verb = "mem",
     .sub = "write",
     .args = "ADDRESS BYTE...",
     .summary = "put the bytes there",
     .run = cmd_mem,
     .more = user_memory_help},
    {.verb = "mem",
     .sub = "rec",
     .args = "ADDRESS CLIENT OFFSET LEN BUF",
     .summary = "put a pmd_ioctl_rec of these fields there, in the machine's byte order",
     .run = cmd_mem,
     .completes = "",
     .more = user_memory_help},
};

} // namespace

void use_board_commands()
{
    // rows has static storage, so a table that refers to it stays valid after this function
    // returns.
    set_tool_commands(table_of(rows));
}

} // namespace pmd_board
