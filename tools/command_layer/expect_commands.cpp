#include "expect_commands.h"

#include <cstdio>
#include <vector>

#include "device.h"
#include "msg_commands.h"
#include "reg_commands.h"
#include "register_names.h"
#include "user_input/number_text.h"

namespace tools {

command_forms expect_forms()
{
    static const command_form forms[] = {
        {"expect", nullptr, "reg", "expect reg REG VALUE", "fail unless REG reads VALUE", "expect reg CRT.CPU_STATUS 0",
         nullptr},
        {"expect", nullptr, "field", "expect field REG.FIELD VALUE", "fail unless the field reads VALUE",
         "expect field CRT.DIGITAL_BLOCK_RESET_CONFIG.CFG_CPU_RST 0", nullptr},
        {"expect", nullptr, "msg", "expect msg ID INDEX VALUE", "fail unless word INDEX (from 0) of get message ID is VALUE",
         "expect msg 0 7 0x0008", nullptr},
        {"expect", nullptr, "ok|failed|usage", "expect ok|failed|usage COMMAND...", "run COMMAND; fail unless it ends so",
         "expect failed msg get 1", nullptr},
    };
    return {forms, sizeof forms / sizeof forms[0]};
}

namespace {

const char expect_usage[] =
    "expect reg REG VALUE | expect field REG.FIELD VALUE | expect msg ID INDEX VALUE | expect ok|failed|usage COMMAND...";

std::string hex(uint64_t value, int digits)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
    return text;
}

// What the expectation compares tells it alone: the driver's lines of its reads say nothing of it.
command_status expectation_failed(command_context &ctx, const std::string &why)
{
    ctx.omit_driver_lines = true;
    return command_failed("expect: " + why);
}

command_status expect_value(command_context &ctx, const words &w)
{
    const bool is_field = w[1] == "field";
    register_ref ref;
    uint64_t wanted = 0;
    if (w.size() != 4)
        return usage_error(expect_usage);
    if (std::string error = is_field ? find_field(w[2], &ref) : find_register(w[2], &ref); !error.empty())
        return usage_error("expect: " + error);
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
    const uint64_t seen = is_field ? (value & ref.field->mask) >> ref.field->shift : value;
    if (seen != wanted)
        return expectation_failed(ctx, register_name(ref) + " is " + hex(seen, is_field ? 1 : 8) + ", not " +
                                           hex(wanted, is_field ? 1 : 8));
    return command_status::ok;
}

command_status expect_message(command_context &ctx, const words &w)
{
    uint64_t id = 0, index = 0, wanted = 0;
    if (w.size() != 5)
        return usage_error(expect_usage);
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
    if (index >= message.size())
        return expectation_failed(ctx, name + " is not there: the message has " + std::to_string(message.size()) +
                                           (message.size() == 1 ? " word" : " words"));
    if (message[index] != wanted)
        return expectation_failed(ctx, name + " is " + hex(message[index], 4) + ", not " + hex(wanted, 4));
    return command_status::ok;
}

const char *status_name(command_status s)
{
    return s == command_status::ok ? "ok" : s == command_status::failed ? "failed" : "usage";
}

command_status expect_status(command_context &ctx, const words &w)
{
    if (w.size() < 3)
        return usage_error(expect_usage);
    const words inner(w.begin() + 2, w.end());
    if (inner[0] == "expect" || inner[0] == "exit" || inner[0] == "quit")
        return usage_error("expect " + w[1] + ": COMMAND is any command but expect, exit and quit");
    if (ctx.check_only) {
        // A command expected to be refused is checked when it runs.
        if (w[1] == "usage")
            return command_status::ok;
        const command_status checked = run_command(ctx, inner);
        return checked == command_status::ok ? checked : usage_error("expect " + w[1] + ": " + take_command_message());
    }
    command_status got = command_status::failed;
    std::string why;
    if (is_device_command(inner[0]) && !(why = ctx.dev->unavailable(inner[0])).empty()) {
        got = command_status::failed;
    } else {
        ctx.check_only = true;
        got = run_command(ctx, inner);
        ctx.check_only = false;
        if (got == command_status::ok)
            got = run_command(ctx, inner);
        why = take_command_message();
    }
    if (status_name(got) != w[1])
        return expectation_failed(ctx, "the command ended " + std::string(status_name(got)) + ", not " + w[1] +
                                           (why.empty() ? "" : " (" + why + ")"));
    return command_status::ok;
}

} // namespace

command_status cmd_expect(command_context &ctx, const words &w)
{
    if (w.size() >= 2 && (w[1] == "reg" || w[1] == "field"))
        return expect_value(ctx, w);
    if (w.size() >= 2 && w[1] == "msg")
        return expect_message(ctx, w);
    if (w.size() >= 2 && (w[1] == "ok" || w[1] == "failed" || w[1] == "usage"))
        return expect_status(ctx, w);
    return usage_error(expect_usage);
}

} // namespace tools
