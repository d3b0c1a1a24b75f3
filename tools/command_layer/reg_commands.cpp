// regmap and reg: the register database and the PMD's registers by name. Registers are read
// and written through laser_dev's raw I2C commands, 4 bytes at the register's address, most
// significant byte first, and decoded with the database as the driver's dumps show them.
#include "reg_commands.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "command_result.h"
#include "device.h"
#include "driver/control/pmd_ioctl.h"
#include "driver/pmd_access/pmd_wire.h"
#include "driver/pmd_access/ru_access.h"
#include "interrupt.h"
#include "json_output.h"
#include "output.h"
#include "register_names.h"
#include "user_input/number_text.h"

namespace tools {
namespace {

std::string printed(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Formats into a fixed buffer, so a result longer than 159 characters is cut there. The attribute
// on the declaration has the compiler check the arguments against the format.
std::string printed(const char *format, ...)
{
    char text[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// The field's highest bit, counted from 0: shift 4 and width 3 give bit 6. A width of 0 has no
// such bit.
uint32_t msb(const ru_field_rec *field)
{
    return field->shift + field->width - 1;
}

// The mask is in register position, so it is applied before the shift: with mask 0x70 and shift 4,
// 0x35 gives 0x30 and then 3.
uint32_t field_value(const ru_field_rec *field, uint32_t reg_value)
{
    return (reg_value & field->mask) >> field->shift;
}

} // namespace

std::string decoded_register(const register_ref &ref, uint32_t value)
{
    json_named_numbers fields;
    for (uint32_t f = 0; f < ref.reg->field_count; f++)
        fields.emplace_back(ref.reg->fields[f]->name, field_value(ref.reg->fields[f], value));
    json_append("registers", {{"name", register_name(ref)},
                              {"address", static_cast<unsigned long long>(ref.address())},
                              {"value", static_cast<unsigned long long>(value)},
                              {"fields", std::move(fields)}});
    std::string out = printed(RU_REG_LINE_FORMAT, ref.block->name, ref.reg->name, value);
    for (uint32_t f = 0; f < ref.reg->field_count; f++) {
        const ru_field_rec *field = ref.reg->fields[f];
        out += printed(RU_FIELD_LINE_FORMAT, field->name, static_cast<int>(msb(field)), static_cast<int>(field->shift),
                       field_value(field, value));
    }
    return out;
}

namespace {

// Sets *value only on success. A failure has already been reported through command_failed when
// this returns, so callers just pass the status on or note it.
command_status read_register_word(command_context &ctx, const register_ref &ref, uint32_t *value)
{
    std::vector<uint8_t> word(4);
    const long result = ctx.dev->ioctl_record(PMD_IOCTL_I2C_READ, PMD_I2C_CLIENT_REG, static_cast<uint16_t>(ref.address()),
                                              4, word.data(), word.size());
    if (result != 0)
        return command_failed("reg read " + register_name(ref), result);
    *value = pmd_wire_get_be32(word.data());
    return command_status::ok;
}

command_status write_register(command_context &ctx, const register_ref &ref, uint32_t value)
{
    std::vector<uint8_t> word(4);
    pmd_wire_put_be32(word.data(), value);
    const long result = ctx.dev->ioctl_record(PMD_IOCTL_I2C_WRITE, PMD_I2C_CLIENT_REG, static_cast<uint16_t>(ref.address()),
                                              4, word.data(), word.size());
    if (result != 0)
        return command_failed("reg write " + register_name(ref), result);
    return command_status::ok;
}

command_status not_found(const std::string &error)
{
    return usage_error("reg: " + error);
}

// A register that is not there, unless the name is a field's, which reg field reads and sets.
command_status not_a_register(const words &w, const std::string &error)
{
    register_ref field;
    // find_field returns an empty string when it succeeds, so this branch is the one where the
    // name is a field. Only reg read and reg write come here, which is why w[1] is either "read"
    // or "write".
    if (find_field(w[2], &field).empty())
        return usage_error("reg " + w[1] + ": " + register_name(field) + " is a field: reg field " + register_name(field) +
                           (w[1] == "read" ? " reads it" : " VALUE sets it"));
    return not_found(error);
}

command_status reg_read(command_context &ctx, const words &w)
{
    register_ref ref;
    if (w.size() != 3)
        return usage_error("reg read REG");
    if (std::string error = find_register(w[2], &ref); !error.empty())
        return not_a_register(w, error);
    // The name has been looked up by now, so a check-only run still reports an unknown register,
    // but does no I2C transfer.
    if (ctx.check_only)
        return command_status::ok;
    uint32_t value = 0;
    if (command_status s = read_register_word(ctx, ref, &value); s != command_status::ok)
        return s;
    print_out(decoded_register(ref, value));
    return command_status::ok;
}

command_status reg_write(command_context &ctx, const words &w)
{
    register_ref ref;
    uint64_t value = 0;
    if (w.size() != 4)
        return usage_error("reg write REG VALUE");
    // Parsed before the register is looked up, so when both are wrong the message is about the
    // value. The 32-bit limit keeps the cast below lossless.
    if (!user_input::parse_unsigned(w[3], 0xFFFFFFFF, &value))
        return usage_error("reg write: VALUE must be a 32-bit number, not '" + w[3] + "'");
    if (std::string error = find_register(w[2], &ref); !error.empty())
        return not_a_register(w, error);
    if (ctx.check_only)
        return command_status::ok;
    return write_register(ctx, ref, static_cast<uint32_t>(value));
}

// Without a value, the field as one line; with one, a read-modify-write of its register.
command_status reg_field(command_context &ctx, const words &w)
{
    register_ref ref;
    if (w.size() != 3 && w.size() != 4)
        return usage_error("reg field REG.FIELD [VALUE]");
    if (std::string error = find_field(w[2], &ref); !error.empty())
        return not_found(error);
    uint64_t value = 0;
    // The largest value the field holds, right-aligned: mask 0x70 with shift 4 gives 7. Refusing
    // more than this keeps the new value from spilling into neighbouring fields when it is shifted
    // into place.
    const uint64_t max = ref.field->mask >> ref.field->shift;
    if (w.size() == 4 && !user_input::parse_unsigned(w[3], max, &value))
        return usage_error("reg field: " + register_name(ref) + " holds 0 to " + printed("0x%llX", static_cast<unsigned long long>(max)) +
                           ", not '" + w[3] + "'");
    if (ctx.check_only)
        return command_status::ok;
    // Both forms need the present value: one to show the field, the other to keep the register's
    // remaining bits. If the read fails, nothing is written.
    uint32_t reg_value = 0;
    if (command_status s = read_register_word(ctx, ref, &reg_value); s != command_status::ok)
        return s;
    if (w.size() == 3) {
        print_out(register_name(ref) +
                  printed("[%u:%u]: 0x%X\n", msb(ref.field), ref.field->shift, field_value(ref.field, reg_value)));
        return command_status::ok;
    }
    // Clears the field's bits, then puts the new ones in: 0xFF with mask 0x70, shift 4 and value 2
    // becomes 0x8F, then 0xAF.
    const uint32_t updated = (reg_value & ~ref.field->mask) | (static_cast<uint32_t>(value) << ref.field->shift);
    return write_register(ctx, ref, updated);
}

command_status reg_dump(command_context &ctx, const words &w)
{
    if (w.size() > 3)
        return usage_error("reg dump [BLOCK]");
    // Its block stays null when no BLOCK is given, and the loop below takes that to mean every
    // block.
    register_ref only;
    if (w.size() == 3) {
        if (std::string error = find_block(w[2], &only); !error.empty())
            return not_found(error);
    }
    if (ctx.check_only)
        return command_status::ok;
    command_status status = command_status::ok;
    // The database is an array of block pointers ended by a null one; a null array is treated as
    // having no blocks.
    for (const ru_block_rec *const *b = register_database(); b != nullptr && *b != nullptr; b++) {
        if (only.block != nullptr && *b != only.block)
            continue;
        for (uint32_t r = 0; r < (*b)->reg_count; r++) {
            const register_ref ref{*b, (*b)->regs[r], nullptr};
            // Tested before each register, so ^C ends a long dump between two transfers. What was
            // already decoded has been printed by then.
            if (interrupt_pending())
                return command_failed("reg dump: interrupted before " + register_name(ref));
            uint32_t value = 0;
            // A register that cannot be read does not end the dump: the rest are still tried, and
            // the command as a whole then returns failed.
            if (read_register_word(ctx, ref, &value) == command_status::ok)
                print_out(decoded_register(ref, value));
            else
                status = command_status::failed;
        }
    }
    return status;
}

} // namespace

// Prints the database itself, one tab-separated row per field, without reading the device. A
// register that has no fields gets no row.
command_status cmd_regmap(command_context &ctx, const words &w)
{
    if (w.size() != 1)
        return usage_error("regmap takes no arguments");
    if (ctx.check_only)
        return command_status::ok;
    std::string out;
    for (const ru_block_rec *const *b = register_database(); b != nullptr && *b != nullptr; b++) {
        for (uint32_t r = 0; r < (*b)->reg_count; r++) {
            const ru_reg_rec *reg = (*b)->regs[r];
            for (uint32_t f = 0; f < reg->field_count; f++) {
                const ru_field_rec *field = reg->fields[f];
                // Columns are block, address, register, index, field, highest bit and lowest bit.
                // The address is the block's base plus the register's offset, so 0x100 and 0x04
                // show as 0x104.
                out += printed("%s\t0x%03X\t%s\t%u\t%s\t%u\t%u\n", (*b)->name, (*b)->addr + reg->offset, reg->name,
                               reg->index, field->name, msb(field), field->shift);
            }
        }
    }
    print_out(out);
    return command_status::ok;
}

// Only picks the subcommand; each handler checks its own word count. A missing or unknown
// subcommand falls through to the combined usage text.
command_status cmd_reg(command_context &ctx, const words &w)
{
    if (w.size() >= 2) {
        if (w[1] == "read")
            return reg_read(ctx, w);
        if (w[1] == "write")
            return reg_write(ctx, w);
        if (w[1] == "field")
            return reg_field(ctx, w);
        if (w[1] == "dump")
            return reg_dump(ctx, w);
    }
    return usage_error("reg read REG | reg write REG VALUE | reg field REG.FIELD [VALUE] | reg dump [BLOCK]");
}

// Makes the file-local reader available to other files. A failure is still worded as "reg read",
// whichever command asked for the value.
command_status read_register(command_context &ctx, const register_ref &ref, uint32_t *value)
{
    return read_register_word(ctx, ref, value);
}

} // namespace tools
