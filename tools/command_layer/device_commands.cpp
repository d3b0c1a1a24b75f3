/*
 * Checks the words of a command line, turns them into ioctls on the context's device and prints
 * what came back, for i2c, optics and raw ioctl numbers; the rows of the other verbs name handlers
 * from the included headers. The rows table ties it together: device_command_table hands it out,
 * cmd_optics looks its requests up in it, and a static_assert holds it against the command list of
 * pmd_ioctl.h. The handlers here keep one order: usage errors first, then a return when
 * ctx.check_only is set, then the requests. A step that reaches the device belongs after that
 * return, or a mere check would touch the board.
 */
#include "device_commands.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "command_result.h"
#include "device.h"
#include "driver/control/pmd_ioctl.h"
#include "file_commands.h"
#include "hex_dump.h"
#include "interrupt.h"
#include "ioctl_record.h"
#include "json_output.h"
#include "msg_commands.h"
#include "output.h"
#include "progress.h"
#include "reg_commands.h"
#include "request_names.h"
#include "user_input/number_text.h"

namespace tools {
namespace {

// Shared by the six optics rows, so it has to stay true of the getters and the init requests
// alike.
constexpr char optics_summary[] = "an optics command; the getters print their word";


// reg, iram and dram in any case, as the driver's log names them (REG), or a number.
bool parse_client(const std::string &text, uint8_t *client)
{
    // The limit of 255 is what lets the cast below keep the whole number; *client is written only
    // on success, so a caller must not use it after false.
    uint64_t n = 0;
    if (!user_input::parse_name_or_number(text, i2c_client_names, 255, &n, true))
        return false;
    *client = static_cast<uint8_t>(n);
    return true;
}

// Upper-case hex without leading zeros, for offsets and lengths in messages. It is not cut to 16
// bits: the length limit for offset 0 comes out as 0x10000.
std::string hex16(uint32_t v)
{
    // The longest result, 0x and eight digits with the terminating zero, takes 11 of the 16
    // characters.
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", v);
    return text;
}

// More than one request moves is split into requests of at most PMD_IOCTL_DATA_MAX bytes, at
// the offsets that follow on; the first that fails ends the command.
command_status cmd_i2c(command_context &ctx, const words &w)
{
    // Four words are the least both forms share, so w[2] and w[3] exist below. A write of four
    // words passes with no bytes at all, and a read is held to exactly five words further down.
    if (w.size() < 4 || (w[1] != "read" && w[1] != "write"))
        return usage_error("i2c read CLIENT OFFSET LEN | i2c write CLIENT OFFSET BYTE...");
    const bool is_read = w[1] == "read";
    uint8_t client = 0;
    uint64_t offset = 0;
    std::vector<uint8_t> data;
    // The client and offset are parsed before the two forms part, as the limit on a read's length
    // depends on the offset.
    if (!parse_client(w[2], &client))
        return usage_error("i2c: CLIENT must be reg, iram, dram or 0 to 255, not '" + w[2] + "'");
    if (!user_input::parse_unsigned(w[3], 0xFFFF, &offset))
        return usage_error("i2c: OFFSET must be 0 to 0xFFFF, not '" + w[3] + "'");
    if (is_read) {
        uint64_t len = 0;
        if (w.size() != 5)
            return usage_error("i2c read CLIENT OFFSET LEN");
        // The limit moves with the offset so that the last byte read is at 0xFFFF at most: from
        // 0xFFF0, LEN may be up to 0x10000 - 0xFFF0 = 16. This also keeps the offset of a later
        // request within its 16-bit cast.
        if (!user_input::parse_unsigned(w[4], 0x10000 - offset, &len))
            return usage_error("i2c read: LEN must be 0 to " + hex16(static_cast<uint32_t>(0x10000 - offset)) +
                               " (to the end of the 16-bit offsets), not '" + w[4] + "'");
        // A read's buffer gets its full length here, because the loop below takes the number of
        // bytes to move from data.size() for both directions.
        data.assign(len, 0);
    } else {
        // parse_bytes answers with the index of the word it could not take; an index below
        // w.size() is thus a failure, and the word can be quoted.
        if (const size_t bad = user_input::parse_bytes(w, 4, &data); bad < w.size())
            return usage_error("i2c write: BYTE must be 0 to 0xFF, not '" + w[bad] + "'");
        // The end may equal 0x10000 but not pass it: two bytes from 0xFFFE fit, three are refused.
        if (offset + data.size() > 0x10000)
            return usage_error("i2c write: " + std::to_string(data.size()) + " bytes from " + hex16(static_cast<uint32_t>(offset)) +
                               " run past the 16-bit offsets");
    }
    // Nothing above has used the device, so a check ends here with the words fully judged and no
    // request made.
    if (ctx.check_only)
        return command_status::ok;
    progress_line progress;
    // With 700 bytes from 0x100 the requests are 300 at 0x100, 300 at 0x22C and 100 at 0x358. The
    // second half of the condition lets a command of no bytes through once, so that a length of 0
    // still makes one request and reports the driver's answer to it.
    for (size_t done = 0; done < data.size() || (done == 0 && data.empty()); done += PMD_IOCTL_DATA_MAX) {
        progress.show("i2c " + w[1] + ": " + std::to_string(done) + " of " + std::to_string(data.size()) + " bytes");
        const size_t len = std::min<size_t>(data.size() - done, PMD_IOCTL_DATA_MAX);
        const uint32_t at = static_cast<uint32_t>(offset + done);
        // ^C is looked at between requests, never before the first, so a started command makes at
        // least one. A write stopped here leaves the earlier bytes written, which is why the
        // message gives the offset reached and the count done.
        if (done > 0 && interrupt_pending())
            return command_failed("i2c " + w[1] + ": interrupted before the request at " + hex16(at) + ", " +
                                  std::to_string(done) + " of " + std::to_string(data.size()) + " bytes done");
        // The buffer pointer advances with the offset, so a read's pieces land side by side in
        // data and a write sends each byte once.
        const long result = ctx.dev->ioctl_record(is_read ? PMD_IOCTL_I2C_READ : PMD_IOCTL_I2C_WRITE, client,
                                                  static_cast<uint16_t>(at), static_cast<uint16_t>(len),
                                                  data.data() + done, len);
        // The offset is named only when an earlier request went through; a failure of the first
        // one is simply the command's.
        if (result != 0)
            return command_failed(done == 0 ? "i2c " + w[1] : "i2c " + w[1] + " of the request at " + hex16(at), result);
        if (data.empty())
            break;
    }
    // Reached only once all requests have succeeded: a read that fails halfway prints none of the
    // bytes it already has.
    json_set("client", client);
    json_set("offset", offset);
    json_set("len", data.size());
    if (is_read) {
        json_set("data", data);
        print_out(hex_dump(data, static_cast<uint32_t>(offset)));
    }
    return command_status::ok;
}

// Declared ahead because the two need each other: the rows table holds its address, and its body
// walks the table.
command_status cmd_optics(command_context &ctx, const words &w);

command_status cmd_ioctl(command_context &ctx, const words &w)
{
    // This has to come before the count and address checks, which would turn the record form down
    // for its extra words and for rec not being a number.
    if (w.size() >= 3 && w[2] == "rec")
        return cmd_ioctl_record(ctx, w);
    uint64_t number = 0;
    uint64_t address = 0;
    if (w.size() < 2 || w.size() > 3 || !user_input::parse_unsigned(w[1], 0xFFFFFFFF, &number))
        return usage_error("ioctl NUMBER [ADDRESS]: NUMBER is a 32-bit command number");
    if (w.size() == 3 && !user_input::parse_unsigned(w[2], 0xFFFFFFFF, &address))
        return usage_error("ioctl: ADDRESS is a 32-bit user address");
    // The record form has left by now, so this return covers only the two plain forms.
    if (ctx.check_only)
        return command_status::ok;
    // Without an address the command gets a zeroed user buffer of the largest size any command
    // moves, and the board shows what the driver left in it.
    std::vector<uint8_t> scratch(PMD_IOCTL_DATA_MAX, 0);
    // A given address goes to the driver untouched, and then scratch plays no part; without one
    // the driver gets the address of scratch.
    const long result = w.size() == 3 ? ctx.dev->ioctl(static_cast<unsigned int>(number), static_cast<unsigned long>(address))
                                      : ctx.dev->ioctl_buffer(static_cast<unsigned int>(number), scratch.data(), scratch.size());
    // The number and the result are told before success is judged, so a failed request still shows
    // its raw result, followed by the failure in the last line.
    json_set("number", number);
    json_set("result", result);
    print_out(ioctl_label(number) + ": " + std::to_string(result) + "\n");
    // The length the command really moved is not known here, so the zeros at the end are taken as
    // unwritten. If the driver leaves 34 12 00 00, used drops from 300 to 2 and the dump shows 34
    // 12; a buffer left all zero prints no dump.
    if (w.size() == 2) {
        size_t used = scratch.size();
        while (used > 0 && scratch[used - 1] == 0)
            used--;
        if (used > 0)
            print_out(hex_dump(std::vector<uint8_t>(scratch.begin(), scratch.begin() + static_cast<long>(used)), 0));
    }
    return result == 0 ? command_status::ok : command_failed(ioctl_label(number), result);
}

// The commands on the control device, a row for each way of calling them: what help shows, what
// Tab completes and the request each makes.
constexpr command_row rows[] = {
    {.verb = "i2c",
     .sub = "read",
     .args = "CLIENT OFFSET LEN",
     .summary = "read LEN bytes and print them, in requests of at most 300 bytes",
     .example = "i2c read reg 0x288 4",
     .run = cmd_i2c,
     .call = {PMD_IOCTL_I2C_READ}},
    {.verb = "i2c",
     .sub = "write",
     .args = "CLIENT OFFSET BYTE...",
     .summary = "write the bytes, in requests of at most 300",
     .example = "i2c write reg 0x61C 0x00 0x12 0x34 0x56",
     .run = cmd_i2c,
     .call = {PMD_IOCTL_I2C_WRITE}},
    {.verb = "optics", .sub = "rx-power", .summary = optics_summary, .run = cmd_optics,
     .call = {PMD_IOCTL_GET_RX_OPTICAL_PWR, 4, true}},
    {.verb = "optics", .sub = "tx-power", .summary = optics_summary, .run = cmd_optics,
     .call = {PMD_IOCTL_GET_TX_OPTICAL_PWR, 4, true}},
    {.verb = "optics", .sub = "laser-temp", .summary = optics_summary, .example = "optics laser-temp",
     .run = cmd_optics, .call = {PMD_IOCTL_GET_LASER_TEMP, 4, true}},
    {.verb = "optics", .sub = "init-tx", .summary = optics_summary, .run = cmd_optics,
     .call = {PMD_IOCTL_INIT_TX_POWER, 0, false}},
    {.verb = "optics", .sub = "init-rx", .summary = optics_summary, .run = cmd_optics,
     .call = {PMD_IOCTL_INIT_RX_POWER, 4, false}},
    {.verb = "optics", .sub = "init-params", .summary = optics_summary, .run = cmd_optics,
     .call = {PMD_IOCTL_GET_INIT_PARAMS, 6, false}},
    {.verb = "ioctl",
     .args = "NUMBER [ADDRESS]",
     .summary = "any command number, with the user address as its argument, or a zeroed 300-byte buffer whose "
                "result is shown",
     .example = "ioctl 0x40044F00",
     .run = cmd_ioctl},
    {.verb = "ioctl",
     .args = "NUMBER rec CLIENT OFFSET LEN [size=N] [fill=B] [data=B,B,...]",
     .summary = "one request with a record of these fields and a buffer of N bytes (LEN), filled with B (0) and led "
                "by the data bytes, shown whole after it",
     .example = "ioctl 0x400C4F0C rec 0 0x288 4 size=8 fill=0xEE",
     .run = cmd_ioctl,
     .completes = ""},
    {.verb = "download",
     .summary = "download the firmware image into the PMD again, saying what it sent; on a terminal it asks first",
     .example = "download",
     .run = cmd_download,
     .call = {PMD_IOCTL_SW_DOWNLOAD}},
    {.verb = "file",
     .sub = "read",
     .args = "reg|fw LEN",
     .summary = "read the calibration file or the firmware image from its start, LEN up to 300 bytes",
     .example = "file read reg 16",
     .run = cmd_file,
     .call = {PMD_IOCTL_FILE_READ}},
    {.verb = "file",
     .sub = "write",
     .args = "reg|fw @PATH|BYTE...",
     .summary = "replace it with a host file's bytes or the bytes, 1 to 300 of them (an empty @PATH: none); on a "
                "terminal it asks first, and where it cannot, a calibration file of another length than the "
                "driver's needs -y",
     .example = "file write fw @image.bin",
     .run = cmd_file,
     .call = {PMD_IOCTL_FILE_WRITE}},
    {.verb = "regfile",
     .sub = "read",
     .args = "REG",
     .summary = "the value the calibration file keeps for REG",
     .example = "regfile read CRT.CPU_STATUS",
     .run = cmd_regfile,
     .call = {PMD_IOCTL_FILE_REG_READ}},
    {.verb = "regfile",
     .sub = "write",
     .args = "REG VALUE",
     .summary = "store a value for REG in the calibration file",
     .example = "regfile write CRT.CPU_STATUS 0x1234",
     .run = cmd_regfile,
     .call = {PMD_IOCTL_FILE_REG_WRITE}},
    {.verb = "msg",
     .sub = "get",
     .args = "ID",
     .summary = "a get message (ID below 128): the firmware's words",
     .example = "msg get 0",
     .run = cmd_msg,
     .call = {PMD_IOCTL_GET_MSG},
     .more = driver_messages_help},
    {.verb = "msg",
     .sub = "set",
     .args = "ID WORD...",
     .summary = "a set message (ID 128 and up) with its 16-bit words",
     .example = "msg set 129 0x55",
     .run = cmd_msg,
     .call = {PMD_IOCTL_SET_MSG},
     .more = driver_messages_help},
    {.verb = "regmap",
     .summary = "the register database, a line per field: block, address, register, index, field, msb, lsb",
     .example = "regmap",
     .run = cmd_regmap},
    {.verb = "reg",
     .sub = "read",
     .args = "REG",
     .summary = "read a register and decode it by field",
     .example = "reg read CRT.CPU_STATUS",
     .run = cmd_reg,
     .call = {PMD_IOCTL_I2C_READ}},
    {.verb = "reg",
     .sub = "write",
     .args = "REG VALUE",
     .summary = "write a register",
     .example = "reg write LD_LIA.LD_CONTROL_1 0x12340000",
     .run = cmd_reg,
     .call = {PMD_IOCTL_I2C_WRITE}},
    {.verb = "reg",
     .sub = "field",
     .args = "REG.FIELD [VALUE]",
     .summary = "read a field, or set it (read-modify-write)",
     .example = "reg field CRT.DIGITAL_BLOCK_RESET_CONFIG.CFG_CPU_RST 1",
     .run = cmd_reg,
     .call = {PMD_IOCTL_I2C_WRITE}},
    {.verb = "reg",
     .sub = "dump",
     .args = "[BLOCK]",
     .summary = "read and decode every register (of BLOCK)",
     .example = "reg dump CRT",
     .run = cmd_reg,
     .call = {PMD_IOCTL_I2C_READ}},
};

// The commands a tool reaches only through `ioctl NUMBER`: the no-ops.
constexpr unsigned int only_raw[] = {PMD_IOCTL_NOP_0, PMD_IOCTL_NOP_1, PMD_IOCTL_NOP_2, PMD_IOCTL_NOP_9,
                                     PMD_IOCTL_NOP_10};

// Every command of pmd_ioctl.h is a row's request, or one of only_raw: a new ioctl is its row here.
constexpr bool every_command_has_a_row()
{
// PMD_IOCTL_EACH applies the macro to the command names, which makes them the initializers of this
// array. The macro is undefined right after, as it has no other use.
#define PMD_COMMAND_NUMBER(name) name,
    constexpr unsigned int numbers[] = {PMD_IOCTL_EACH(PMD_COMMAND_NUMBER)};
#undef PMD_COMMAND_NUMBER
    // Rows may share a number, as i2c read, reg read and reg dump do; one match in either list is
    // enough, and the first number with none ends the search.
    for (unsigned int number : numbers) {
        bool found = false;
        for (const command_row &r : rows)
            found = found || r.call.number == number;
        for (unsigned int raw : only_raw)
            found = found || raw == number;
        if (!found)
            return false;
    }
    return true;
}
// Run by the compiler, so a number without a row stops the build and costs nothing at run time. It
// must follow both rows and only_raw, since a constant expression needs their values.
static_assert(every_command_has_a_row(), "a command of pmd_ioctl.h with no row of the device commands");

// The optics commands are their rows' requests: a getter prints the 32-bit word it leaves in its
// buffer; the others hand the driver a zeroed buffer of their size, or 0.
command_status cmd_optics(command_context &ctx, const words &w)
{
    // One pass over the table both finds the row and collects the subcommand names for the usage
    // line, so a new optics row shows up in that message by itself.
    const command_row *row = nullptr;
    std::string subs;
    for (const command_row &r : rows) {
        // Rows of other verbs are skipped before r.sub is used, because some, such as download,
        // set no sub to build a string from.
        if (std::string(r.verb) != "optics")
            continue;
        subs += (subs.empty() ? "" : "|") + std::string(r.sub);
        if (w.size() == 2 && w[1] == r.sub)
            row = &r;
    }
    if (row == nullptr)
        return usage_error("optics " + subs);
    if (ctx.check_only)
        return command_status::ok;
    // The row's arg_bytes picks the way of calling: 0, as for init-tx, gives an empty vector and a
    // plain ioctl with argument 0, while 6, as for init-params, passes a zeroed buffer of six
    // bytes.
    std::vector<uint8_t> bytes(row->call.arg_bytes, 0);
    const long result = bytes.empty() ? ctx.dev->ioctl(row->call.number, 0)
                                      : ctx.dev->ioctl_buffer(row->call.number, bytes.data(), bytes.size());
    if (result != 0)
        return command_failed("optics " + w[1], result);
    // The rows that set prints_word ask for 4 bytes, which the copy below relies on; a row with
    // fewer would make it read past the buffer. The word is taken in the machine's byte order.
    if (row->call.prints_word) {
        uint32_t value = 0;
        std::memcpy(&value, bytes.data(), sizeof value);
        json_set("value", value);
        print_out(w[1] + ": " + std::to_string(value) + "\n");
    }
    return command_status::ok;
}

} // namespace

// The rows are a constant of static storage, so the table stays valid for as long as the program
// runs.
command_table device_command_table()
{
    return table_of(rows);
}

} // namespace tools
