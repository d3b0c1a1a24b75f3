/*
 * Checks a whole `mem` line before touching the board's user memory, then reads a range or writes
 * one. A read prints and returns from its own branch. The two writing forms only build a byte
 * vector, from the words given or from a record's fields, and share the range check and the write
 * at the end. With check_only set the command stops after the same checks, so a script can be
 * judged without memory being read or changed.
 */
#include "mem_commands.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "driver/control/pmd_ioctl.h"
#include "host/user_space.h"
#include "tools/command_layer/command_result.h"
#include "tools/command_layer/hex_dump.h"
#include "tools/command_layer/json_output.h"
#include "tools/command_layer/output.h"
#include "user_input/number_text.h"
#include "user_memory.h"

namespace pmd_board {

using namespace tools;
namespace {

constexpr const char *usage_text =
    "mem read ADDRESS LEN | mem write ADDRESS BYTE... | mem rec ADDRESS CLIENT OFFSET LEN BUF";

// A range the user memory holds whole, as the commands need it: else the usage error that says
// where the memory is.
command_status held(const std::string &verb, uint64_t address, uint64_t size)
{
    // The range must fit in one region, so a range that runs from one region into the next is
    // refused too.
    if (user_memory_holding(address, size) != nullptr)
        return command_status::ok;
    char range[48];
    // The end shown is the last byte, not one past it: address 0x1000 with size 12 prints
    // 0x00001000 to 0x0000100B. This needs a size of at least 1, which the callers ensure. The sum
    // is made in 64 bits, so an address near 0xFFFFFFFF does not wrap.
    std::snprintf(range, sizeof range, "0x%08llX to 0x%08llX", static_cast<unsigned long long>(address),
                  static_cast<unsigned long long>(address + size - 1));
    return usage_error("mem " + verb + ": " + range + " does not lie inside one region of the board's user memory: " +
                       user_memory_text("or"));
}

// The record's 12 bytes as the driver reads them: its fields in the machine's byte order.
std::vector<uint8_t> record_bytes(uint64_t client, uint64_t offset, uint64_t len, uint64_t buf)
{
    pmd_ioctl_rec rec{};
    // The narrowing casts here lose nothing, because cmd_mem has already held each value to the
    // width of its field.
    rec.client = static_cast<uint8_t>(client);
    rec.offset = static_cast<uint16_t>(offset);
    rec.len = static_cast<uint16_t>(len);
    rec.buf = host::user_address_as<pmd_ioctl_uaddr>(static_cast<uint32_t>(buf));
    std::vector<uint8_t> bytes(sizeof rec);
    std::memcpy(bytes.data(), &rec, sizeof rec);
    return bytes;
}

} // namespace

command_status cmd_mem(command_context &ctx, const words &w)
{
    // Only the verb and the presence of an address are settled here; each branch checks its own
    // word count.
    if (w.size() < 3 || (w[1] != "read" && w[1] != "write" && w[1] != "rec"))
        return usage_error(usage_text);
    uint64_t address = 0;
    if (!user_input::parse_unsigned(w[2], 0xFFFFFFFF, &address))
        return usage_error("mem " + w[1] + ": ADDRESS is a 32-bit user address, not '" + w[2] + "'");
    std::vector<uint8_t> bytes;
    if (w[1] == "read") {
        uint64_t len = 0;
        if (w.size() != 4)
            return usage_error("mem read ADDRESS LEN");
        // Zero is refused because an empty range has no last byte for held to check and name.
        if (!user_input::parse_unsigned(w[3], user_buffer.size, &len) || len == 0)
            return usage_error("mem read: LEN must be 1 to " + std::to_string(user_buffer.size) + ", not '" + w[3] + "'");
        if (const command_status s = held("read", address, len); s != command_status::ok || ctx.check_only)
            return s;
        bytes = user_memory_read(static_cast<uint32_t>(address), len);
        json_set("address", address);
        json_set("data", bytes);
        print_out(hex_dump(bytes, static_cast<uint32_t>(address)));
        return command_status::ok;
    }
    if (w[1] == "write") {
        if (w.size() < 4)
            return usage_error("mem write ADDRESS BYTE...");
        // parse_bytes gives the index of the first word it refuses, or w.size() when it takes them
        // all. In `mem write 0x1000 1 2 zz` that index is 5, so the message quotes zz.
        if (const size_t bad = user_input::parse_bytes(w, 3, &bytes); bad < w.size())
            return usage_error("mem write: BYTE must be 0 to 0xFF, not '" + w[bad] + "'");
    } else {
        // The order is that of words 3 to 6 and of record_bytes' parameters; all three must change
        // together.
        static const struct {
            const char *name;
            uint64_t max;
        } fields[] = {{"CLIENT", 0xFF}, {"OFFSET", 0xFFFF}, {"LEN", 0xFFFF}, {"BUF", 0xFFFFFFFF}};
        uint64_t value[4] = {};
        if (w.size() != 7)
            return usage_error("mem rec ADDRESS CLIENT OFFSET LEN BUF");
        for (size_t i = 0; i < 4; i++) {
            if (!user_input::parse_unsigned(w[3 + i], fields[i].max, &value[i])) {
                char max[24];
                std::snprintf(max, sizeof max, "0x%llX", static_cast<unsigned long long>(fields[i].max));
                return usage_error(std::string("mem rec: ") + fields[i].name + " must be 0 to " + max + ", not '" +
                                   w[3 + i] + "'");
            }
        }
        // BUF is limited to 32 bits but not looked up in the user memory; the check below covers
        // only where the record itself lies.
        bytes = record_bytes(value[0], value[1], value[2], value[3]);
        json_set("client", value[0]);
        json_set("offset", value[1]);
        json_set("len", value[2]);
        json_set("buf", value[3]);
    }
    // bytes is never empty here, since write demands at least one BYTE and rec yields a whole
    // record.
    if (const command_status s = held(w[1], address, bytes.size()); s != command_status::ok || ctx.check_only)
        return s;
    user_memory_write(static_cast<uint32_t>(address), bytes);
    json_set("address", address);
    return command_status::ok;
}

} // namespace pmd_board
