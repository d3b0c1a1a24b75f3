#include "ioctl_record.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "command_result.h"
#include "device.h"
#include "hex_dump.h"
#include "json_output.h"
#include "output.h"
#include "user_input/number_text.h"

namespace tools {
namespace {

constexpr const char *usage_text = "ioctl NUMBER rec CLIENT OFFSET LEN [size=N] [fill=B] [data=B,B,...]";

struct record_words {
    uint64_t number = 0;
    uint64_t client = 0;
    uint64_t offset = 0;
    uint64_t len = 0;
    uint64_t size = 0;
    uint64_t fill = 0;
    std::vector<uint8_t> data;
};

bool parse_bytes(const std::string &text, std::vector<uint8_t> *bytes)
{
    size_t at = 0;
    for (;;) {
        const size_t comma = text.find(',', at);
        uint64_t byte = 0;
        if (!user_input::parse_unsigned(text.substr(at, comma == std::string::npos ? std::string::npos : comma - at), 0xFF,
                                  &byte))
            return false;
        bytes->push_back(static_cast<uint8_t>(byte));
        if (comma == std::string::npos)
            return true;
        at = comma + 1;
    }
}

// The words after "rec"; an empty string, or what is wrong.
std::string parse(const words &w, record_words *r)
{
    if (w.size() < 6)
        return usage_text;
    if (!user_input::parse_unsigned(w[1], 0xFFFFFFFF, &r->number))
        return "ioctl: NUMBER is a 32-bit command number, not '" + w[1] + "'";
    if (!user_input::parse_unsigned(w[3], 0xFF, &r->client))
        return "ioctl rec: CLIENT must be 0 to 255, not '" + w[3] + "'";
    if (!user_input::parse_unsigned(w[4], 0xFFFF, &r->offset))
        return "ioctl rec: OFFSET must be 0 to 0xFFFF, not '" + w[4] + "'";
    if (!user_input::parse_unsigned(w[5], 0xFFFF, &r->len))
        return "ioctl rec: LEN must be 0 to 0xFFFF, not '" + w[5] + "'";
    r->size = r->len;
    std::vector<std::string> given;
    for (size_t i = 6; i < w.size(); i++) {
        const std::string &word = w[i];
        const size_t eq = word.find('=');
        const std::string key = word.substr(0, eq);
        const std::string value = eq == std::string::npos ? std::string() : word.substr(eq + 1);
        // A second value for a key would leave the user guessing which one the record took.
        if (std::find(given.begin(), given.end(), key) != given.end())
            return "ioctl rec: " + key + "= given twice";
        given.push_back(key);
        bool taken = false;
        if (key == "size") {
            taken = user_input::parse_unsigned(value, 0xFFFF, &r->size);
        } else if (key == "fill") {
            taken = user_input::parse_unsigned(value, 0xFF, &r->fill);
        } else if (key == "data") {
            r->data.clear();
            taken = parse_bytes(value, &r->data);
        } else {
            return "ioctl rec: '" + word + "' is not size=N, fill=B or data=B,B,...";
        }
        if (!taken)
            return "ioctl rec: " + key + "= takes " +
                   (key == "size" ? "0 to 65535" : key == "fill" ? "a byte" : "bytes separated by commas") + ", not '" +
                   value + "'";
    }
    if (r->data.size() > r->size)
        return "ioctl rec: data= has " + std::to_string(r->data.size()) + " bytes, more than the buffer's " +
               std::to_string(r->size);
    return {};
}

} // namespace

command_status cmd_ioctl_record(command_context &ctx, const words &w)
{
    record_words r;
    if (const std::string why = parse(w, &r); !why.empty())
        return usage_error(why);
    if (ctx.check_only)
        return command_status::ok;
    std::vector<uint8_t> buffer(r.size, static_cast<uint8_t>(r.fill));
    std::copy(r.data.begin(), r.data.end(), buffer.begin());
    const long result = ctx.dev->ioctl_record(static_cast<unsigned int>(r.number), static_cast<uint8_t>(r.client),
                                              static_cast<uint16_t>(r.offset), static_cast<uint16_t>(r.len),
                                              buffer.data(), buffer.size());
    json_set("number", r.number);
    json_set("result", result);
    json_set("client", r.client);
    json_set("offset", r.offset);
    json_set("len", r.len);
    json_set("size", r.size);
    json_set("data", buffer);
    print_out(ioctl_label(r.number) + ": " + std::to_string(result) + "\n" + hex_dump(buffer, 0));
    return result == 0 ? command_status::ok : command_failed(ioctl_label(r.number), result);
}

} // namespace tools
