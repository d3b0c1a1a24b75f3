/*
 * Turns a msg command line into a single message ioctl and reports how it went. cmd_msg checks the
 * words and packs a set's values into bytes; a get then goes through get_message_words, which
 * other files can call too, and a set goes straight to the device. Neither path checks the id
 * against the driver's table beforehand: when the ioctl returns -1, refusal works out the reason
 * from that table, which also supplies the message list in the usage and help texts.
 */
#include "msg_commands.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "command_result.h"
#include "device.h"
#include "driver/control/pmd_ioctl.h"
#include "driver_tables.h"
#include "json_output.h"
#include "output.h"
#include "user_input/number_text.h"

namespace tools {
namespace {

// Ids past the length table's last entry are refused by the driver as no message at all.
constexpr unsigned message_ids = 256;

std::string words_text(unsigned n)
{
    return std::to_string(n) + (n == 1 ? " word" : " words");
}

// Why the driver refuses the message, where its tables tell; empty where they do not (the
// firmware did not answer, say), and the driver's own lines tell.
std::string refusal(uint16_t id, bool is_set, size_t set_words)
{
    // A length of 0 stands for "no such message" throughout this file. set_words counts 16-bit
    // words, not bytes, and means nothing for a get, which passes 0.
    const unsigned words = message_words(id);
    const std::string name = std::to_string(id);
    // In the driver's order: the command's kind of message, then its length.
    if (is_set != (id >= 128))
        return name + " is a " + (is_set ? "get" : "set") + " message (" + (is_set ? "ids below 128" : "ids 128 and up") +
               "), which msg " + (is_set ? "get" : "set") + " sends";
    if (words == 0)
        return "the driver has no message " + name + ": its messages are " + driver_messages();
    if (is_set && set_words != words)
        return "set " + name + " takes " + words_text(words) + ", not " + std::to_string(set_words);
    return {};
}

command_status msg_get(command_context &ctx, uint16_t id)
{
    std::vector<uint16_t> words_out;
    if (const command_status s = get_message_words(ctx, id, &words_out); s != command_status::ok)
        return s;
    std::string line;
    for (size_t i = 0; i < words_out.size(); i++) {
        // Six characters and the terminator take 7 of the 8 bytes, so a 16-bit word fits: 1 and
        // 0xABCD come out as "0x0001 0xabcd".
        char text[8];
        std::snprintf(text, sizeof text, "0x%04x", words_out[i]);
        line += (i == 0 ? "" : " ") + std::string(text);
    }
    json_set("id", id);
    json_set("words", words_out);
    print_out(line + "\n");
    return command_status::ok;
}

command_status msg_set(command_context &ctx, uint16_t id, std::vector<uint8_t> &data)
{
    const long result = ctx.dev->ioctl_record(PMD_IOCTL_SET_MSG, 0, id, static_cast<uint16_t>(data.size()), data.data(), data.size());
    // Only -1 is explained from the tables; another nonzero result is reported by its code alone.
    // Each word was packed as two bytes, so half the size is the word count.
    if (result == -1)
        return command_failed("msg set", result, refusal(id, true, data.size() / 2));
    if (result != 0)
        return command_failed("msg set", result);
    return command_status::ok;
}

} // namespace

std::string driver_messages()
{
    std::string text;
    unsigned count = 0;
    for (unsigned id = 0; id < message_ids; id++) {
        if (const unsigned words = message_words(id); words != 0) {
            text += std::string(count == 0 ? "" : ", ") + (id < 128 ? "get " : "set ") + std::to_string(id) + " of " + words_text(words);
            count++;
        }
    }
    // Entries are joined with ", " and the last such separator then becomes " and ": "A, B, C"
    // turns into "A, B and C". A single entry has no separator and stays as it is.
    if (const size_t last = text.rfind(", "); last != std::string::npos)
        text.replace(last, 2, " and ");
    return count == 0 ? "none" : text;
}

std::string driver_messages_help()
{
    // Without the driver in memory (the board's --help) there are none to tell.
    const std::string messages = driver_messages();
    // "none" is what driver_messages returns for an empty table, so the two functions must keep
    // the same word.
    return messages == "none" ? std::string() : "the driver's messages: " + messages;
}

command_status get_message_words(command_context &ctx, uint16_t id, std::vector<uint16_t> *words_out)
{
    std::vector<uint8_t> data(PMD_IOCTL_DATA_MAX, 0);
    const long result = ctx.dev->ioctl_record(PMD_IOCTL_GET_MSG, 0, id, static_cast<uint16_t>(data.size()), data.data(), data.size());
    if (result == -1)
        return command_failed("msg get", result, refusal(id, false, 0));
    if (result != 0)
        return command_failed("msg get", result);
    // Cleared only after the ioctl succeeded, so a failed get leaves the caller's vector as it
    // was. The buffer has the maximum size; the table's length decides how much of it is message,
    // word 3 coming from bytes 6 and 7.
    words_out->clear();
    for (unsigned i = 0; i < message_words(id); i++) {
        uint16_t word = 0;
        std::memcpy(&word, data.data() + 2 * i, sizeof word);
        words_out->push_back(word);
    }
    return command_status::ok;
}

command_status cmd_msg(command_context &ctx, const words &w)
{
    const bool is_get = w.size() == 3 && w[1] == "get";
    const bool is_set = w.size() >= 4 && w[1] == "set";
    if (!is_get && !is_set)
        return usage_error("msg get ID | msg set ID WORD... (the driver's messages: " + driver_messages() + ")");
    uint64_t id = 0;
    // The 0xFFFF limit is what makes the later casts of id to 16 bits lossless.
    if (!user_input::parse_unsigned(w[2], 0xFFFF, &id))
        return usage_error("msg: ID must be 0 to 0xFFFF, not '" + w[2] + "'");
    std::vector<uint8_t> data;
    for (size_t i = 3; is_set && i < w.size(); i++) {
        uint64_t value = 0;
        if (!user_input::parse_unsigned(w[i], 0xFFFF, &value))
            return usage_error("msg set: WORD must be 0 to 0xFFFF, not '" + w[i] + "'");
        // The words cross in the machine's order.
        const uint16_t word = static_cast<uint16_t>(value);
        const auto *bytes = reinterpret_cast<const uint8_t *>(&word);
        data.insert(data.end(), bytes, bytes + sizeof word);
    }
    if (data.size() > PMD_IOCTL_DATA_MAX)
        return usage_error("msg set: at most 150 words");
    // A check-only run stops here, before the device is used. An id of the wrong kind or a set of
    // the wrong length passes the check, since only the ioctl's refusal brings those out.
    if (ctx.check_only)
        return command_status::ok;
    return is_get ? msg_get(ctx, static_cast<uint16_t>(id)) : msg_set(ctx, static_cast<uint16_t>(id), data);
}

} // namespace tools
