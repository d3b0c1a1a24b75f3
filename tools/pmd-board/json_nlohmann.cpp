/*
 * Builds one JSON record per command and writes it as a single line. json_begin() starts the
 * record, the setters and json_append() fill it while the command runs, and json_end() adds the
 * status and writes it. The state is shared by the whole process and has no lock, so records
 * cannot nest or be filled from several threads at once.
 */
#include "tools/command_layer/json_output.h"

#include <nlohmann/json.hpp>

#include "tools/command_layer/streams.h"

namespace tools {
namespace {

bool enabled = false;
bool open_record = false;
nlohmann::json record;
nlohmann::json nowhere;

// The record of the command running now; fields set outside a record go nowhere.
nlohmann::json &current_record()
{
    if (!enabled || !open_record) {
        // Emptied at each call, so fields set with no record open do not pile up.
        nowhere = nlohmann::json::object();
        return nowhere;
    }
    return record;
}

} // namespace

void json_set_enabled(bool on)
{
    enabled = on;
}

bool json_enabled()
{
    return enabled;
}

bool json_record_open()
{
    return enabled && open_record;
}

void json_begin(const std::string &where, const std::vector<std::string> &words)
{
    if (!enabled)
        return;
    record = nlohmann::json::object();
    record["where"] = where;
    record["command"] = words;
    open_record = true;
}

void json_add_output(const std::string &text)
{
    // The first text creates "output" as an empty string, and later text is appended in place.
    // This does not ask whether a record is open; the next json_begin() drops anything added
    // outside one.
    std::string &out = record["output"].is_string() ? record["output"].get_ref<std::string &>()
                                                     : (record["output"] = std::string()).get_ref<std::string &>();
    out += text;
}

void json_end(const char *status, const std::string &error)
{
    if (!json_record_open())
        return;
    record["status"] = status;
    if (!error.empty())
        record["error"] = error;
    // Closed before writing, so that output code asking json_record_open() does not take this line
    // for the command's own output.
    open_record = false;
    // Invalid UTF-8 in a word or a line is replaced, so that every line parses.
    write_out(record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}

void json_set_signed(const char *key, long long value)
{
    current_record()[key] = value;
}

void json_set_unsigned(const char *key, unsigned long long value)
{
    current_record()[key] = value;
}

void json_set(const char *key, bool value)
{
    current_record()[key] = value;
}

// NaN and infinities have no JSON form; the library writes them as null.
void json_set(const char *key, double value)
{
    current_record()[key] = value;
}

void json_set(const char *key, const std::string &text)
{
    current_record()[key] = text;
}

void json_set(const char *key, const std::vector<std::string> &texts)
{
    current_record()[key] = texts;
}

// Becomes an array of numbers: 0x0a, 0xff is written as [10,255].
void json_set(const char *key, const std::vector<uint8_t> &bytes)
{
    current_record()[key] = bytes;
}

void json_set_numbers(const char *key, const std::vector<long long> &numbers)
{
    current_record()[key] = numbers;
}

void json_append(const char *key, const std::vector<json_member> &members)
{
    nlohmann::json object = nlohmann::json::object();
    for (const json_member &m : members)
        std::visit(
            [&](const auto &value) {
                if constexpr (std::is_same_v<std::decay_t<decltype(value)>, json_named_numbers>) {
                    // Built by hand into an object, so that a pair a, 1 reads {"a":1}. A repeated
                    // name keeps its last number.
                    nlohmann::json named = nlohmann::json::object();
                    for (const auto &[name, number] : value)
                        named[name] = number;
                    object[m.key] = std::move(named);
                } else {
                    object[m.key] = value;
                }
            },
            m.value);
    // A missing key starts as null and becomes a list here; any other value that is not a list is
    // replaced by one.
    nlohmann::json &list = current_record()[key];
    if (!list.is_array())
        list = nlohmann::json::array();
    list.push_back(std::move(object));
}

} // namespace tools
