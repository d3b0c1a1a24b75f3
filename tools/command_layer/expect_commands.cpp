/*
 * Reads a register, a field or a message word from the device and compares it with the value a
 * script expects. Both commands first turn down bad words, then stop if only checking, then ask
 * whether the device can run commands, then read and compare. A read that fails returns its own
 * status with the driver's lines left in; only a finished comparison that does not hold goes
 * through expectation_failed, which leaves them out.
 */
#include "expect_commands.h"

#include <cstdio>
#include <vector>

#include "command_result.h"
#include "device.h"
#include "msg_commands.h"
#include "reg_commands.h"
#include "register_names.h"
#include "user_input/number_text.h"

namespace tools {

namespace {

// digits is the least width, filled with zeros: hex(0x1A, 8) gives 0x0000001A, hex(0x1A, 1) gives
// 0x1A.
std::string hex(uint64_t value, int digits)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
    return text;
}

} // namespace

// What the expectation compares tells it alone: the driver's lines of its reads say nothing of it.
command_status expectation_failed(command_context &ctx, const std::string &why)
{
    ctx.omit_driver_lines = true;
    return command_failed("expect: " + why);
}

command_status expect_register(command_context &ctx, const words &w)
{
    const bool is_field = w[1] == "field";
    register_ref ref;
    uint64_t wanted = 0;
    if (std::string error = is_field ? find_field(w[2], &ref) : find_register(w[2], &ref); !error.empty())
        return usage_error("expect: " + error);
    // The largest value the field can hold once shifted down: a mask of 0xF0 with a shift of 4
    // gives 0xF, so 16 is a usage error and not a failed expectation.
    const uint64_t max = is_field ? ref.field->mask >> ref.field->shift : 0xFFFFFFFF;
    if (!user_input::parse_unsigned(w[3], max, &wanted))
        return usage_error("expect: " + register_name(ref) + " holds 0 to " + hex(max, 1) + ", not '" + w[3] + "'");
    if (ctx.check_only)
        return command_status::ok;
    if (const std::string why = ctx.dev->unavailable("expect"); !why.empty())
        return command_failed(why);
    uint32_t value = 0;
    if (const command_status s = read_register(ctx, ref, &value); s != command_status::ok)
        return s;
    // Shifted down just as the limit above was, so seen and wanted are in the same units; with
    // that mask a register of 0x12A5 gives 0xA.
    const uint64_t seen = is_field ? (value & ref.field->mask) >> ref.field->shift : value;
    if (seen != wanted)
        return expectation_failed(ctx, register_name(ref) + " is " + hex(seen, is_field ? 1 : 8) + ", not " +
                                           hex(wanted, is_field ? 1 : 8));
    return command_status::ok;
}

command_status expect_message(command_context &ctx, const words &w)
{
    uint64_t id = 0, index = 0, wanted = 0;
    if (!user_input::parse_unsigned(w[2], 127, &id))
        return usage_error("expect msg: ID is a get message's, 0 to 127, not '" + w[2] + "'");
    if (!user_input::parse_unsigned(w[3], 149, &index))
        return usage_error("expect msg: INDEX is 0 to 149, not '" + w[3] + "'");
    if (!user_input::parse_unsigned(w[4], 0xFFFF, &wanted))
        return usage_error("expect msg: VALUE must be 0 to 0xFFFF, not '" + w[4] + "'");
    if (ctx.check_only)
        return command_status::ok;
    if (const std::string why = ctx.dev->unavailable("expect"); !why.empty())
        return command_failed(why);
    std::vector<uint16_t> message;
    if (const command_status s = get_message_words(ctx, static_cast<uint16_t>(id), &message); s != command_status::ok)
        return s;
    const std::string name = "word " + std::to_string(index) + " of message " + std::to_string(id);
    // An index within 0 to 149 may still lie past this message's end, which is known only after
    // the read. That makes it a failed expectation, and the test must come before message[index].
    if (index >= message.size())
        return expectation_failed(ctx, name + " is not there: the message has " + std::to_string(message.size()) +
                                           (message.size() == 1 ? " word" : " words"));
    if (message[index] != wanted)
        return expectation_failed(ctx, name + " is " + hex(message[index], 4) + ", not " + hex(wanted, 4));
    return command_status::ok;
}

} // namespace tools
