#include "device_commands.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <vector>

#include "device.h"
#include "driver/control/pmd_ioctl.h"
#include "file_commands.h"
#include "hex_dump.h"
#include "ioctl_record.h"
#include "json_output.h"
#include "msg_commands.h"
#include "output.h"
#include "progress.h"
#include "reg_commands.h"
#include "user_input/number_text.h"

namespace tools {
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
    if (!user_input::parse_unsigned(text, 255, &n))
        return false;
    *client = static_cast<uint8_t>(n);
    return true;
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
    if (!user_input::parse_unsigned(w[3], 0xFFFF, &offset))
        return usage_error("i2c: OFFSET must be 0 to 0xFFFF, not '" + w[3] + "'");
    if (is_read) {
        uint64_t len = 0;
        if (w.size() != 5)
            return usage_error("i2c read CLIENT OFFSET LEN");
        if (!user_input::parse_unsigned(w[4], 0x10000 - offset, &len))
            return usage_error("i2c read: LEN must be 0 to " + hex16(static_cast<uint32_t>(0x10000 - offset)) +
                               " (to the end of the 16-bit offsets), not '" + w[4] + "'");
        data.assign(len, 0);
    } else {
        for (size_t i = 4; i < w.size(); i++) {
            uint64_t byte = 0;
            if (!user_input::parse_unsigned(w[i], 0xFF, &byte))
                return usage_error("i2c write: BYTE must be 0 to 0xFF, not '" + w[i] + "'");
            data.push_back(static_cast<uint8_t>(byte));
        }
        if (offset + data.size() > 0x10000)
            return usage_error("i2c write: " + std::to_string(data.size()) + " bytes from " + hex16(static_cast<uint32_t>(offset)) +
                               " run past the 16-bit offsets");
    }
    if (ctx.check_only)
        return command_status::ok;
    progress_line progress;
    for (size_t done = 0; done < data.size() || (done == 0 && data.empty()); done += PMD_IOCTL_DATA_MAX) {
        progress.show("i2c " + w[1] + ": " + std::to_string(done) + " of " + std::to_string(data.size()) + " bytes");
        const size_t len = std::min<size_t>(data.size() - done, PMD_IOCTL_DATA_MAX);
        const uint32_t at = static_cast<uint32_t>(offset + done);
        if (done > 0 && interrupt_pending())
            return command_failed("i2c " + w[1] + ": interrupted before the request at " + hex16(at) + ", " +
                                  std::to_string(done) + " of " + std::to_string(data.size()) + " bytes done");
        const long result = ctx.dev->ioctl_record(is_read ? PMD_IOCTL_I2C_READ : PMD_IOCTL_I2C_WRITE, client,
                                                  static_cast<uint16_t>(at), static_cast<uint16_t>(len),
                                                  data.data() + done, len);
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
        result = ctx.dev->ioctl(c.number, 0);
    } else if (c.arg_bytes == sizeof value) {
        result = ctx.dev->ioctl_buffer(c.number, &value, sizeof value);
    } else {
        std::vector<uint8_t> bytes(c.arg_bytes, 0);
        result = ctx.dev->ioctl_buffer(c.number, bytes.data(), bytes.size());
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
    if (w.size() < 2 || w.size() > 3 || !user_input::parse_unsigned(w[1], 0xFFFFFFFF, &number))
        return usage_error("ioctl NUMBER [ADDRESS]: NUMBER is a 32-bit command number");
    if (w.size() == 3 && !user_input::parse_unsigned(w[2], 0xFFFFFFFF, &address))
        return usage_error("ioctl: ADDRESS is a 32-bit user address");
    if (ctx.check_only)
        return command_status::ok;
    // Without an address the command gets a zeroed user buffer of the largest size any command
    // moves, and the board shows what the driver left in it.
    std::vector<uint8_t> scratch(PMD_IOCTL_DATA_MAX, 0);
    const long result = w.size() == 3 ? ctx.dev->ioctl(static_cast<unsigned int>(number), static_cast<unsigned long>(address))
                                      : ctx.dev->ioctl_buffer(static_cast<unsigned int>(number), scratch.data(), scratch.size());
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

const command commands[] = {
    {"i2c", cmd_i2c},   {"optics", cmd_optics}, {"ioctl", cmd_ioctl},   {"download", cmd_download},
    {"file", cmd_file}, {"regfile", cmd_regfile}, {"msg", cmd_msg}, {"regmap", cmd_regmap},
    {"reg", cmd_reg},
};

} // namespace

const command *device_commands()
{
    return commands;
}

size_t device_command_count()
{
    return sizeof commands / sizeof commands[0];
}

command_forms device_command_forms()
{
    static const command_form forms[] = {
        {"i2c", nullptr, "read", "i2c read CLIENT OFFSET LEN", "read LEN bytes and print them, in requests of at most 300 bytes",
         "i2c read reg 0x288 4", nullptr},
        {"i2c", nullptr, "write", "i2c write CLIENT OFFSET BYTE...", "write the bytes, in requests of at most 300",
         "i2c write reg 0x61C 0x00 0x12 0x34 0x56", nullptr},
        {"optics", nullptr, "rx-power|tx-power|laser-temp|init-tx|init-rx|init-params",
         "optics rx-power|tx-power|laser-temp|init-tx|init-rx|init-params",
         "an optics command; the getters print their word", "optics laser-temp", nullptr},
        {"ioctl", nullptr, nullptr, "ioctl NUMBER [ADDRESS]",
         "any command number, with the user address as its argument, or a zeroed 300-byte buffer whose "
         "result is shown", "ioctl 0x40044F00",
         nullptr},
        {"ioctl", nullptr, nullptr, "ioctl NUMBER rec CLIENT OFFSET LEN [size=N] [fill=B] [data=B,B,...]",
         "one request with a record of these fields and a buffer of N bytes (LEN), filled with B (0) and led by the data "
         "bytes, shown whole after it",
         "ioctl 0x400C4F0C rec 0 0x288 4 size=8 fill=0xEE", nullptr},
        {"download", nullptr, nullptr, "download",
         "download the firmware image into the PMD again, saying what it sent; on a terminal it asks first", "download",
         nullptr},
        {"file", nullptr, "read", "file read reg|fw LEN",
         "read the calibration file or the firmware image from its start, LEN up to 300 bytes", "file read reg 16", nullptr},
        {"file", nullptr, "write", "file write reg|fw @PATH|BYTE...",
         "replace it with a host file's bytes or the bytes, 1 to 300 of them (an empty @PATH: none); on a terminal it "
         "asks first, and where it cannot, a calibration file of another length than the driver's needs -y",
         "file write fw @image.bin", nullptr},
        {"regfile", nullptr, "read", "regfile read REG", "the value the calibration file keeps for REG",
         "regfile read CRT.CPU_STATUS", nullptr},
        {"regfile", nullptr, "write", "regfile write REG VALUE", "store a value for REG in the calibration file",
         "regfile write CRT.CPU_STATUS 0x1234", nullptr},
        {"msg", nullptr, "get", "msg get ID", "a get message (ID below 128): the firmware's words", "msg get 0",
         driver_messages_help},
        {"msg", nullptr, "set", "msg set ID WORD...", "a set message (ID 128 and up) with its 16-bit words",
         "msg set 129 0x55", driver_messages_help},
        {"regmap", nullptr, nullptr, "regmap",
         "the register database, a line per field: block, address, register, index, field, msb, lsb", "regmap", nullptr},
        {"reg", nullptr, "read", "reg read REG", "read a register and decode it by field", "reg read CRT.CPU_STATUS", nullptr},
        {"reg", nullptr, "write", "reg write REG VALUE", "write a register", "reg write LD_LIA.LD_CONTROL_1 0x12340000",
         nullptr},
        {"reg", nullptr, "field", "reg field REG.FIELD [VALUE]", "read a field, or set it (read-modify-write)",
         "reg field CRT.DIGITAL_BLOCK_RESET_CONFIG.CFG_CPU_RST 1", nullptr},
        {"reg", nullptr, "dump", "reg dump [BLOCK]", "read and decode every register (of BLOCK)", "reg dump CRT", nullptr},
    };
    return {forms, sizeof forms / sizeof forms[0]};
}

} // namespace tools
