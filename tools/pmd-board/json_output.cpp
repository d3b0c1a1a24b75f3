/*
 * Holds the JSON record of the running command between json_begin() and json_end(), which prints
 * it as one line. Commands add their fields straight to the object json_record() returns. The
 * state is process-wide, so one record is open at a time.
 */
#include "json_output.h"

#include "output.h"

namespace board {
namespace {

bool enabled = false;
bool open_record = false;
nlohmann::json record;
nlohmann::json nowhere;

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

nlohmann::json &json_record()
{
    if (!enabled || !open_record) {
        // Callers may write fields without checking for --json; the next such call empties this
        // object again.
        nowhere = nlohmann::json::object();
        return nowhere;
    }
    return record;
}

void json_add_output(const std::string &text)
{
    // Makes "output" a string on first use, then appends to it.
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
    // Closed before print_out(), so the record's own line is not counted as output of an open
    // record.
    open_record = false;
    // Invalid UTF-8 in a word or a line is replaced, so that every line parses.
    print_out(record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}

} // namespace board
