// The board profile: what the board-support package answers and which faults the board shows.
// Read from key=value lines; an unknown key or a malformed value is an error that names it. The
// keys, their values, defaults and help are the rows of board_profile.def.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/kernel_log.h"
#include "model/pmd_chip.h"

namespace host {

// A CODE@WORD value: the answer to data word `word` of every message has status 1 and `code`.
struct code_at_word {
    uint16_t code;
    uint8_t word;
};

// How each kind of key keeps its value: off and none are an empty optional.
template <typename T, typename Kind> struct board_profile_value;
struct flag_kind {};
struct number_kind {};
struct number_or_none_kind {};
struct count_or_off_kind {};
struct code_at_word_kind {};
struct log_level_kind {};
template <typename T> struct board_profile_value<T, flag_kind> { using stored = bool; };
template <typename T> struct board_profile_value<T, number_kind> { using stored = T; };
template <typename T> struct board_profile_value<T, number_or_none_kind> { using stored = std::optional<T>; };
template <typename T> struct board_profile_value<T, count_or_off_kind> { using stored = std::optional<T>; };
template <typename T> struct board_profile_value<T, code_at_word_kind> { using stored = std::optional<code_at_word>; };
template <typename T> struct board_profile_value<T, log_level_kind> { using stored = T; };

#define BOARD_PROFILE_INIT_flag(deflt) = deflt
#define BOARD_PROFILE_INIT_number(deflt) = deflt
#define BOARD_PROFILE_INIT_number_or_none(deflt) = deflt
#define BOARD_PROFILE_INIT_count_or_off(deflt)
#define BOARD_PROFILE_INIT_code_at_word(deflt)
#define BOARD_PROFILE_INIT_log_level(deflt) = log_level_##deflt

struct board_profile {
    using mailbox_error_at = code_at_word;
#define BOARD_PROFILE_KEY(name, kind, ctype, min, max, deflt, sets, where, expected, help)                     \
    board_profile_value<ctype, kind##_kind>::stored name BOARD_PROFILE_INIT_##kind(deflt);
#include "host/board_profile.def"
#undef BOARD_PROFILE_KEY
};

// The chip keys' values as the chip model takes them: each key of `sets` chip into the member of
// its name (a CODE@WORD key into NAME_on, NAME_code and NAME_word), every other setting zero.
pmd_chip_settings board_profile_chip_settings(const board_profile &profile);

// Applies one key=value; returns an empty string, or the error naming the key or value.
std::string board_profile_set(board_profile &profile, const std::string &assignment);
// Applies every non-blank, non-# line of a file; the error names the file and line.
std::string board_profile_load(board_profile &profile, const std::string &path);

// A key as its users meet it: for --help, the completion and the README's table.
struct board_profile_key_info {
    const char *name;
    const char *value;    // the form of value, e.g. N|none
    const char *shown;    // its default as --help shows it
    const char *sets;     // what part of the board or chip it sets
    const char *help;
    bool kernel;          // the kernel board takes it too
};
const std::vector<board_profile_key_info> &board_profile_keys();
// The --help section of the keys, lines of at most width columns.
std::string board_profile_help(size_t width);

} // namespace host
