// --json: each command's record, printed as one line of JSON (JSON Lines) once the command has
// run: where it was written, its words, its status, why it failed, what it printed, and the
// fields its command added (a register's value and fields by name, a message's words, ...).
// Each tool prints the records its own way: pmd-board with nlohmann-json
// (tools/pmd-board/json_nlohmann.cpp), pmdctl without a library (tools/pmdctl/json_lines.cpp).
// The commands set fields through the calls below, which keeps a JSON library's large header out
// of every command's translation unit.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace tools {

void json_set_enabled(bool on);
bool json_enabled();

// A record is open between json_begin and json_end, with --json only.
bool json_record_open();
// A new record for the command about to run.
void json_begin(const std::string &where, const std::vector<std::string> &words);
// Text the command printed, kept in the record's "output".
void json_add_output(const std::string &text);
// Prints the record with its status ("ok", "failed", "usage") and, for any other, its error.
void json_end(const char *status, const std::string &error);

// Fields of the record of the command running now; set outside a record, they go nowhere.
void json_set_signed(const char *key, long long value);
void json_set_unsigned(const char *key, unsigned long long value);
void json_set(const char *key, bool value);
void json_set(const char *key, double value);
void json_set(const char *key, const std::string &text);
void json_set(const char *key, const std::vector<std::string> &texts);
void json_set(const char *key, const std::vector<uint8_t> &bytes);
void json_set_numbers(const char *key, const std::vector<long long> &numbers);

template <typename T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
void json_set(const char *key, T value)
{
    if constexpr (std::is_signed_v<T>)
        json_set_signed(key, value);
    else
        json_set_unsigned(key, value);
}

template <typename T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, uint8_t>)
void json_set(const char *key, const std::vector<T> &numbers)
{
    json_set_numbers(key, std::vector<long long>(numbers.begin(), numbers.end()));
}

// A member of an object that a command appends to one of its record's lists: a number, a flag,
// a text, or an object of named numbers (a register's fields).
using json_named_numbers = std::vector<std::pair<std::string, unsigned long long>>;
struct json_member {
    std::string key;
    std::variant<long long, unsigned long long, bool, std::string, json_named_numbers> value;
};
// Appends an object with these members to the record's list `key`, made when it is not there.
void json_append(const char *key, const std::vector<json_member> &members);

} // namespace tools
