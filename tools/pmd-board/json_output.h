// --json: each command's record, printed as one line of JSON (JSON Lines) once the command has
// run: where it was written, its words, its status, why it failed, what it printed, and the
// fields its command added (a register's value and fields by name, a message's words, ...).
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace board {

void json_set_enabled(bool on);
bool json_enabled();

// A record is open between json_begin and json_end, with --json only.
bool json_record_open();
// A new record for the command about to run.
void json_begin(const std::string &where, const std::vector<std::string> &words);
// The record of the command running now; fields set outside a record go nowhere.
nlohmann::json &json_record();
// Text the command printed, kept in the record's "output".
void json_add_output(const std::string &text);
// Prints the record with its status ("ok", "failed", "usage") and, for any other, its error.
void json_end(const char *status, const std::string &error);

} // namespace board
