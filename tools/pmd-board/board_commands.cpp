#include "board_commands.h"

#include <cstdio>
#include <cstdlib>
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
#include "file_commands.h"
#include "msg_commands.h"
#include "output.h"
#include "reg_commands.h"

namespace board {

command_status usage_error(const std::string &message)
{
    print_err("pmd-board: " + message + "\n");
    return command_status::usage;
}

command_status command_failed(const std::string &what, long result)
{
    print_err(what + ": result " + std::to_string(result) + "\n");
    return command_status::failed;
}

namespace {

std::string hex32(unsigned long v)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", v);
    return text;
}

bool parse_client(const std::string &text, uint8_t *client)
{
    static const std::map<std::string, uint8_t> names = {{"reg", 0}, {"iram", 1}, {"dram", 2}};
    if (auto it = names.find(text); it != names.end()) {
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
        if (w.size() != 5 || !host::parse_unsigned(w[4], 0xFFFF, &len))
            return usage_error("i2c read CLIENT OFFSET LEN: LEN must be 0 to 0xFFFF");
        data.assign(len, 0);
    } else {
        for (size_t i = 4; i < w.size(); i++) {
            uint64_t byte = 0;
            if (!host::parse_unsigned(w[i], 0xFF, &byte))
                return usage_error("i2c write: BYTE must be 0 to 0xFF, not '" + w[i] + "'");
            data.push_back(static_cast<uint8_t>(byte));
        }
        if (data.size() > 0xFFFF)
            return usage_error("i2c write: at most 65535 bytes");
    }
    const long result = host::user_request_ioctl(ctx.laser_dev, is_read ? PMD_IOCTL_I2C_READ : PMD_IOCTL_I2C_WRITE,
                                                 client, static_cast<uint16_t>(offset), data);
    if (result != 0)
        return command_failed("i2c " + w[1], result);
    if (is_read) {
        const size_t moved = std::min<size_t>(data.size(), PMD_IOCTL_DATA_MAX);
        print_out(hex_dump(std::vector<uint8_t>(data.begin(), data.begin() + static_cast<long>(moved)),
                           static_cast<uint32_t>(offset)));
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
    if (c.prints_word)
        print_out(w[1] + ": " + std::to_string(value) + "\n");
    return command_status::ok;
}

command_status cmd_ioctl(command_context &ctx, const words &w)
{
    uint64_t number = 0;
    uint64_t address = 0;
    if (w.size() < 2 || w.size() > 3 || !host::parse_unsigned(w[1], 0xFFFFFFFF, &number))
        return usage_error("ioctl NUMBER [ADDRESS]: NUMBER is a 32-bit command number");
    if (w.size() == 3 && !host::parse_unsigned(w[2], 0xFFFFFFFF, &address))
        return usage_error("ioctl: ADDRESS is a 32-bit user address");
    // Without an address the command gets a zeroed user buffer of the largest size any command
    // moves, and the board shows what the driver left in it.
    std::vector<uint8_t> scratch(PMD_IOCTL_DATA_MAX, 0);
    host::user_mapping mapped(scratch.data(), scratch.size());
    const unsigned long arg = w.size() == 3 ? static_cast<unsigned long>(address) : mapped.address();
    const long result = issue(ctx, static_cast<unsigned int>(number), arg);
    print_out("ioctl " + hex32(static_cast<unsigned long>(number)) + ": " + std::to_string(result) + "\n");
    if (w.size() == 2) {
        size_t used = scratch.size();
        while (used > 0 && scratch[used - 1] == 0)
            used--;
        if (used > 0)
            print_out(hex_dump(std::vector<uint8_t>(scratch.begin(), scratch.begin() + static_cast<long>(used)), 0));
    }
    return result == 0 ? command_status::ok : command_failed("ioctl " + hex32(static_cast<unsigned long>(number)), result);
}

command_status cmd_alarm(command_context &, const words &w)
{
    if (w.size() != 1)
        return usage_error("alarm takes no arguments");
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

command_status cmd_log(command_context &, const words &w)
{
    static const std::map<std::string, int> levels = {
        {"debug", host::log_level_debug}, {"error", host::log_level_error}, {"off", host::log_level_off}};
    auto it = w.size() == 2 ? levels.find(w[1]) : levels.end();
    if (it == levels.end())
        return usage_error("log debug|error|off");
    host::log_facility_set_level(PMD_LOG_ID, it->second);
    return command_status::ok;
}

command_status cmd_bus(command_context &, const words &w)
{
    if (w.size() != 1)
        return usage_error("bus takes no arguments");
    print_out(bus_cost("bus", host::transport_get_stats(), host::board_current_profile().i2c_khz));
    return command_status::ok;
}

} // namespace

const char *command_help()
{
    return "Commands (separate several with ';' or newlines):\n"
           "  dmesg                          the kernel log so far\n"
           "  log debug|error|off            lines of the driver's log id to enable\n"
           "  i2c read CLIENT OFFSET LEN     read LEN bytes (at most 300 move) and print them\n"
           "  i2c write CLIENT OFFSET BYTE.. write the bytes\n"
           "                                 CLIENT: reg, iram, dram or a number 0 to 255\n"
           "  optics rx-power|tx-power|laser-temp|init-tx|init-rx|init-params\n"
           "  ioctl NUMBER [ADDRESS]         any command number, with a user address or a\n"
           "                                 zeroed 300-byte buffer whose result is shown\n"
           "  alarm                          the PMD raises its alarm line\n"
           "  bus                            I2C transfers, bytes and clocks so far\n"
           "  download                       download the firmware image into the PMD again\n"
           "  file read reg|fw LEN           read the calibration file or the firmware image\n"
           "  file write reg|fw @PATH|BYTE.. replace it with a host file's bytes or the bytes\n"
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
           "                                 REG: BLOCK.REGISTER (CRT.CPU_STATUS) or an address\n"
           "  echo TEXT                      print TEXT\n"
           "  help                           this list\n"
           "Numbers take 0x for hex.\n";
}

namespace {

command_status cmd_dmesg(command_context &, const words &w)
{
    if (w.size() != 1)
        return usage_error("dmesg takes no arguments");
    print_out(host::dmesg());
    return command_status::ok;
}

command_status cmd_echo(command_context &, const words &w)
{
    std::string text;
    for (size_t i = 1; i < w.size(); i++)
        text += (i > 1 ? " " : "") + w[i];
    print_out(text + "\n");
    return command_status::ok;
}

command_status cmd_help(command_context &, const words &)
{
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
};

} // namespace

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
