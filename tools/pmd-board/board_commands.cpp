#include "board_commands.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <cctype>
#include <map>

#include "driver/control/pmd_ioctl.h"
#include "driver/core/pmd_log.h"
#include "hex_dump.h"
#include "host/board.h"
#include "host/chrdev.h"
#include "host/ext_irq.h"
#include "host/gpon_stack.h"
#include "host/kernel_log.h"
#include "host/number_text.h"
#include "host/transport.h"
#include "host/user_request.h"
#include "host/user_space.h"
#include "model/pmd_model.h"
#include "bus_report.h"
#include "clock_commands.h"
#include "dmesg_raw.h"
#include "file_commands.h"
#include "ioctl_record.h"
#include "msg_commands.h"
#include "json_output.h"
#include "output.h"
#include "reg_commands.h"
#include "session_commands.h"

namespace board {

namespace {

std::string command_message;

} // namespace

command_status usage_error(const std::string &message)
{
    command_message = message;
    return command_status::usage;
}

std::string errno_text(long result)
{
    const int e = static_cast<int>(-result);
    const char *name = strerrorname_np(e);
    return std::to_string(result) + " " + (name != nullptr ? name : "E?") + " (" + std::strerror(e) + ")";
}

std::string result_text(long result)
{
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

// reg, iram and dram in any case, as the driver's log names them (REG), or a number.
bool parse_client(const std::string &text, uint8_t *client)
{
    static const std::map<std::string, uint8_t> names = {{"reg", 0}, {"iram", 1}, {"dram", 2}};
    std::string lower = text;
    for (char &c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (auto it = names.find(lower); it != names.end()) {
        *client = it->second;
        return true;
    }
    uint64_t n = 0;
    if (!host::parse_unsigned(text, 255, &n))
        return false;
    *client = static_cast<uint8_t>(n);
    return true;
}

long issue(command_context &ctx, unsigned int cmd, unsigned long arg)
{
    return host::file_ioctl(ctx.laser_dev, cmd, arg);
}

std::string hex16(uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", v);
    return text;
}

// More than one request moves is split into requests of at most PMD_IOCTL_DATA_MAX bytes, at
// the offsets that follow on; the first that fails ends the command.
command_status cmd_i2c(command_context &ctx, const words &w)
{
    if (w.size() < 4 || (w[1] != "read" && w[1] != "write"))
        return usage_error("i2c read CLIENT OFFSET LEN | i2c write CLIENT OFFSET BYTE...");
    const bool is_read = w[1] == "read";
    uint8_t client = 0;
    uint64_t offset = 0;
    std::vector<uint8_t> data;
    if (!parse_client(w[2], &client))
        return usage_error("i2c: CLIENT must be reg, iram, dram or 0 to 255, not '" + w[2] + "'");
    if (!host::parse_unsigned(w[3], 0xFFFF, &offset))
        return usage_error("i2c: OFFSET must be 0 to 0xFFFF, not '" + w[3] + "'");
    if (is_read) {
        uint64_t len = 0;
        if (w.size() != 5)
            return usage_error("i2c read CLIENT OFFSET LEN");
        if (!host::parse_unsigned(w[4], 0x10000 - offset, &len))
            return usage_error("i2c read: LEN must be 0 to " + hex16(static_cast<uint32_t>(0x10000 - offset)) +
                               " (to the end of the 16-bit offsets), not '" + w[4] + "'");
        data.assign(len, 0);
    } else {
        for (size_t i = 4; i < w.size(); i++) {
            uint64_t byte = 0;
            if (!host::parse_unsigned(w[i], 0xFF, &byte))
                return usage_error("i2c write: BYTE must be 0 to 0xFF, not '" + w[i] + "'");
            data.push_back(static_cast<uint8_t>(byte));
        }
        if (offset + data.size() > 0x10000)
            return usage_error("i2c write: " + std::to_string(data.size()) + " bytes from " + hex16(static_cast<uint32_t>(offset)) +
                               " run past the 16-bit offsets");
    }
    if (ctx.check_only)
        return command_status::ok;
    for (size_t done = 0; done < data.size() || (done == 0 && data.empty()); done += PMD_IOCTL_DATA_MAX) {
        const size_t len = std::min<size_t>(data.size() - done, PMD_IOCTL_DATA_MAX);
        const uint32_t at = static_cast<uint32_t>(offset + done);
        const long result = host::user_request(client, static_cast<uint16_t>(at), static_cast<uint16_t>(len),
                                               data.data() + done, len)
                                .issue(ctx.laser_dev, is_read ? PMD_IOCTL_I2C_READ : PMD_IOCTL_I2C_WRITE);
        if (result != 0)
            return command_failed(done == 0 ? "i2c " + w[1] : "i2c " + w[1] + " of the request at " + hex16(at), result);
        if (data.empty())
            break;
    }
    json_set("client", client);
    json_set("offset", offset);
    json_set("len", data.size());
    if (is_read) {
        json_set("data", data);
        print_out(hex_dump(data, static_cast<uint32_t>(offset)));
    }
    return command_status::ok;
}

command_status cmd_optics(command_context &ctx, const words &w)
{
    struct optics_command {
        unsigned int number;
        size_t arg_bytes; // 0: no argument
        bool prints_word;
    };
    static const std::map<std::string, optics_command> commands = {
        {"rx-power", {PMD_IOCTL_GET_RX_OPTICAL_PWR, 4, true}},
        {"tx-power", {PMD_IOCTL_GET_TX_OPTICAL_PWR, 4, true}},
        {"laser-temp", {PMD_IOCTL_GET_LASER_TEMP, 4, true}},
        {"init-tx", {PMD_IOCTL_INIT_TX_POWER, 0, false}},
        {"init-rx", {PMD_IOCTL_INIT_RX_POWER, 4, false}},
        {"init-params", {PMD_IOCTL_GET_INIT_PARAMS, 6, false}},
    };
    auto it = w.size() == 2 ? commands.find(w[1]) : commands.end();
    if (it == commands.end())
        return usage_error("optics rx-power|tx-power|laser-temp|init-tx|init-rx|init-params");
    const optics_command &c = it->second;
    if (ctx.check_only)
        return command_status::ok;
    uint32_t value = 0;
    long result = 0;
    if (c.arg_bytes == 0) {
        result = issue(ctx, c.number, 0);
    } else if (c.arg_bytes == sizeof value) {
        result = host::user_word_ioctl(ctx.laser_dev, c.number, &value);
    } else {
        std::vector<uint8_t> bytes(c.arg_bytes, 0);
        host::user_mapping arg(bytes.data(), bytes.size());
        result = issue(ctx, c.number, arg.address());
    }
    if (result != 0)
        return command_failed("optics " + w[1], result);
    if (c.prints_word) {
        json_set("value", value);
        print_out(w[1] + ": " + std::to_string(value) + "\n");
    }
    return command_status::ok;
}

command_status cmd_ioctl(command_context &ctx, const words &w)
{
    if (w.size() >= 3 && w[2] == "rec")
        return cmd_ioctl_record(ctx, w);
    uint64_t number = 0;
    uint64_t address = 0;
    if (w.size() < 2 || w.size() > 3 || !host::parse_unsigned(w[1], 0xFFFFFFFF, &number))
        return usage_error("ioctl NUMBER [ADDRESS]: NUMBER is a 32-bit command number");
    if (w.size() == 3 && !host::parse_unsigned(w[2], 0xFFFFFFFF, &address))
        return usage_error("ioctl: ADDRESS is a 32-bit user address");
    if (ctx.check_only)
        return command_status::ok;
    // Without an address the command gets a zeroed user buffer of the largest size any command
    // moves, and the board shows what the driver left in it.
    std::vector<uint8_t> scratch(PMD_IOCTL_DATA_MAX, 0);
    host::user_mapping mapped(scratch.data(), scratch.size());
    const unsigned long arg = w.size() == 3 ? static_cast<unsigned long>(address) : mapped.address();
    const long result = issue(ctx, static_cast<unsigned int>(number), arg);
    json_set("number", number);
    json_set("result", result);
    print_out(ioctl_label(number) + ": " + std::to_string(result) + "\n");
    if (w.size() == 2) {
        size_t used = scratch.size();
        while (used > 0 && scratch[used - 1] == 0)
            used--;
        if (used > 0)
            print_out(hex_dump(std::vector<uint8_t>(scratch.begin(), scratch.begin() + static_cast<long>(used)), 0));
    }
    return result == 0 ? command_status::ok : command_failed(ioctl_label(number), result);
}

command_status cmd_alarm(command_context &ctx, const words &w)
{
    if (w.size() != 1)
        return usage_error("alarm takes no arguments");
    if (ctx.check_only)
        return command_status::ok;
    const auto &p = host::board_current_profile();
    const uint64_t delivered = p.alarm_irq ? host::irq_deliveries(*p.alarm_irq) : 0;
    const uint64_t callbacks = host::gpon_callback_runs();
    host::board_raise_alarm();
    std::string out = "alarm: ";
    if (p.alarm_irq) {
        out += "interrupt " + std::to_string(*p.alarm_irq) + " delivered " +
               std::to_string(host::irq_deliveries(*p.alarm_irq) - delivered) + ", line " +
               (host::irq_enabled(*p.alarm_irq) ? "enabled" : "masked");
    } else {
        out += "no alarm interrupt on this board";
    }
    out += ", GPON callback ran " + std::to_string(host::gpon_callback_runs() - callbacks) + ", PMD alarm " +
           (host::board_pmd().alarm_asserted() ? "still raised" : "acknowledged") + "\n";
    print_out(out);
    return command_status::ok;
}

command_status cmd_log(command_context &ctx, const words &w)
{
    static const std::map<std::string, int> levels = {
        {"debug", host::log_level_debug}, {"error", host::log_level_error}, {"off", host::log_level_off}};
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
    const auto traffic = host::transport_get_stats();
    const unsigned khz = host::board_current_profile().i2c_khz;
    json_set("transfers", traffic.calls);
    json_set("bytes", traffic.bytes);
    json_set("clocks", traffic.clocks);
    json_set("khz", khz);
    json_set("ms", static_cast<double>(traffic.clocks) / khz);
    print_out(bus_cost("bus", traffic, khz));
    return command_status::ok;
}

} // namespace

const char *command_help()
{
    return "Commands (separate several with ';' or newlines):\n"
           "  dmesg                          the kernel log so far\n"
           "  dmesg --raw                    the same, each line led by its level as <N>\n"
           "  log debug|error|off            the driver's lines to show from now\n"
           "  i2c read CLIENT OFFSET LEN     read LEN bytes and print them, in requests of at\n"
           "                                 most 300 bytes\n"
           "  i2c write CLIENT OFFSET BYTE...\n"
           "                                 write the bytes, in requests of at most 300\n"
           "  optics rx-power|tx-power|laser-temp|init-tx|init-rx|init-params\n"
           "                                 an optics command; the getters print their word\n"
           "  ioctl NUMBER [ADDRESS]         any command number, with a user address or a\n"
           "                                 zeroed 300-byte buffer whose result is shown\n"
           "  ioctl NUMBER rec CLIENT OFFSET LEN [size=N] [fill=B] [data=B,B,...]\n"
           "                                 one request with a record of these fields and a\n"
           "                                 buffer of N bytes (LEN), filled with B (0) and led\n"
           "                                 by the data bytes, shown whole after it\n"
           "  alarm                          the PMD raises its alarm line\n"
           "  bus                            I2C transfers, bytes and clocks so far\n"
           "  download                       download the firmware image into the PMD again\n"
           "  file read reg|fw LEN           read the calibration file or the firmware image\n"
           "                                 from its start, LEN up to 300 bytes\n"
           "  file write reg|fw @PATH|BYTE...\n"
           "                                 replace it with a host file's bytes or the bytes,\n"
           "                                 1 to 300 of them (an empty @PATH: none)\n"
           "  regfile read REG               the value the calibration file keeps for REG\n"
           "  regfile write REG VALUE        store a value for REG in the calibration file\n"
           "  msg get ID                     a get message (ID below 128): the firmware's words\n"
           "  msg set ID WORD...             a set message (ID 128 and up) with its 16-bit words\n"
           "  regmap                         the register database, a line per field:\n"
           "                                 block, address, register, index, field, msb, lsb\n"
           "  reg read REG                   read a register and decode it by field\n"
           "  reg write REG VALUE            write a register\n"
           "  reg field REG.FIELD [VALUE]    read a field, or set it (read-modify-write)\n"
           "  reg dump [BLOCK]               read and decode every register (of BLOCK)\n"
           "  insmod                         load the driver and open laser_dev's minor 0\n"
           "  rmmod                          close laser_dev's descriptors, unload the driver,\n"
           "                                 show what the board took back and the devices left\n"
           "  open MINOR                     open laser_dev's MINOR; the commands on laser_dev\n"
           "                                 use the descriptor opened last\n"
           "  close [FD]                     close FD, or the descriptor opened last\n"
           "  tick SECONDS                   move the virtual clock on (--clock virtual) and run\n"
           "                                 the timers that fall due: timer runs, worker cycles\n"
           "  echo TEXT                      print TEXT\n"
           "  help                           this list\n"
           "CLIENT is reg, iram, dram or a number 0 to 255; REG is BLOCK.REGISTER (CRT.CPU_STATUS)\n"
           "or an address. Numbers are decimal, 0x hex or 0b binary, never octal.\n";
}

namespace {

command_status cmd_dmesg(command_context &ctx, const words &w)
{
    if (w.size() != 1)
        return cmd_dmesg_raw(ctx, w);
    if (ctx.check_only)
        return command_status::ok;
    const std::string log = host::dmesg();
    std::vector<std::string> lines;
    for (size_t at = 0; at < log.size();) {
        const size_t end = log.find('\n', at);
        lines.push_back(for_stream(nullptr, log.substr(at, end == std::string::npos ? std::string::npos : end - at)));
        at = end == std::string::npos ? log.size() : end + 1;
    }
    json_set("lines", lines);
    print_out(log);
    return command_status::ok;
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

command_status cmd_help(command_context &ctx, const words &)
{
    if (ctx.check_only)
        return command_status::ok;
    print_out(command_help());
    return command_status::ok;
}

struct command {
    const char *verb;
    command_status (*run)(command_context &ctx, const words &w);
};

const command commands[] = {
    {"dmesg", cmd_dmesg}, {"echo", cmd_echo},     {"help", cmd_help},     {"log", cmd_log},
    {"alarm", cmd_alarm}, {"bus", cmd_bus},       {"i2c", cmd_i2c},       {"optics", cmd_optics},
    {"ioctl", cmd_ioctl}, {"regmap", cmd_regmap}, {"reg", cmd_reg},       {"download", cmd_download},
    {"file", cmd_file},   {"regfile", cmd_regfile}, {"msg", cmd_msg},
    {"insmod", cmd_insmod}, {"rmmod", cmd_rmmod}, {"open", cmd_open}, {"close", cmd_close}, {"tick", cmd_tick},
};

} // namespace

std::vector<std::string> command_verbs()
{
    std::vector<std::string> verbs;
    for (const command &c : commands)
        verbs.push_back(c.verb);
    return verbs;
}

command_status run_command(command_context &ctx, const words &w)
{
    if (w.empty())
        return command_status::ok;
    for (const command &c : commands) {
        if (w[0] == c.verb)
            return c.run(ctx, w);
    }
    return usage_error("unknown command '" + w[0] + "' (try: help)");
}

} // namespace board
