/*
 * Turns KEY=VALUE text into a board_profile, driven by a table. board_profile.def is expanded
 * twice: into key_rows, which holds each key's help text and a reader for its member, and into
 * board_profile_chip_settings, which copies the keys that belong to the chip. board_profile_set
 * looks up the row and calls its reader, which picks a read_value overload by the key's kind tag.
 * board_profile_load feeds it the lines of a file, and board_profile_help prints the same rows.
 * Setting and loading return an empty string on success.
 */
#include "host/board_profile.h"

#include <sys/stat.h>

#include <sstream>
#include <string_view>
#include <type_traits>

#include "driver/pmd_access/pmd_wire.h"
#include "user_input/bounded_file.h"
#include "user_input/number_text.h"

namespace host {
namespace {

// If a default changes on one side alone, the build stops here.
static_assert(board_profile{}.refclk_result == PMD_CHIP_DEFAULT_REFCLK_RESULT &&
                  board_profile{}.pll_lock_after == PMD_CHIP_DEFAULT_PLL_LOCK_AFTER,
              "the profile's defaults for the chip are the chip's own");

// Each kind of key reads its value here; false for a value it does not take.
bool read_value(flag_kind, const std::string &value, uint64_t, uint64_t, bool *field)
{
    // The bounds go unused, but the table's reader passes them whatever the kind, so each overload
    // takes them.
    if (value != "0" && value != "1")
        return false;
    *field = value == "1";
    return true;
}

// parse_unsigned is given just the upper bound, so min is tested here. The cast narrows without a
// test: a row's max has to fit the member's type.
template <typename T> bool read_value(number_kind, const std::string &value, uint64_t min, uint64_t max, T *field)
{
    uint64_t n = 0;
    if (!user_input::parse_unsigned(value, max, &n) || n < min)
        return false;
    *field = static_cast<T>(n);
    return true;
}

// The word that stands for no value, for the kinds that have one.
constexpr const char *absent_word(number_or_none_kind) { return "none"; }
constexpr const char *absent_word(count_or_off_kind) { return "off"; }

// The constraint keeps this to the two kinds that have an absent_word. The number itself goes
// through the number_kind overload, so with a row minimum of 1 the text "0" is refused and the
// absent word is the way to say none.
template <typename Kind, typename T>
    requires std::is_same_v<Kind, number_or_none_kind> || std::is_same_v<Kind, count_or_off_kind>
bool read_value(Kind, const std::string &value, uint64_t min, uint64_t max, std::optional<T> *field)
{
    if (value == absent_word(Kind{})) {
        *field = std::nullopt;
        return true;
    }
    // Read into a local first, so that a refused value leaves the old one in the member.
    T n{};
    if (!read_value(number_kind{}, value, min, max, &n))
        return false;
    *field = n;
    return true;
}

// max bounds the code alone; the word is bounded by PMD_MAILBOX_SEQ_MASK. For 7@3 the code is 7
// and the word 3, and text without an '@' is refused.
bool read_value(code_at_word_kind, const std::string &value, uint64_t, uint64_t max, std::optional<code_at_word> *field)
{
    if (value == "off") {
        *field = std::nullopt;
        return true;
    }
    const auto at = value.find('@');
    uint64_t code = 0;
    uint64_t word = 0;
    if (at == std::string::npos || !user_input::parse_unsigned(value.substr(0, at), max, &code) ||
        !user_input::parse_unsigned(value.substr(at + 1), PMD_MAILBOX_SEQ_MASK, &word))
        return false;
    *field = code_at_word{static_cast<uint16_t>(code), static_cast<uint8_t>(word)};
    return true;
}

// A level by its word, as the board's log command and -l name them, or by its number, as the
// kernel board's log_level parameter takes it.
bool read_value(log_level_kind, const std::string &value, long long min, long long max, int *field)
{
    static const struct {
        const char *word;
        int level;
    } words[] = {{"off", log_level_off}, {"error", log_level_error}, {"debug", log_level_debug}};
    for (const auto &w : words) {
        if (value == w.word) {
            *field = w.level;
            return true;
        }
    }
    // Handled apart from the other numbers because parse_unsigned gives an unsigned result; the
    // row's min decides whether -1 is allowed here.
    if (value == "-1" && min <= -1) {
        *field = -1;
        return true;
    }
    uint64_t n = 0;
    if (!user_input::parse_unsigned(value, static_cast<uint64_t>(max), &n))
        return false;
    *field = static_cast<int>(n);
    return true;
}

// What --help shows for each kind's value.
constexpr const char *value_form(flag_kind) { return "0|1"; }
constexpr const char *value_form(number_kind) { return "N"; }
constexpr const char *value_form(number_or_none_kind) { return "N|none"; }
constexpr const char *value_form(count_or_off_kind) { return "K|off"; }
constexpr const char *value_form(code_at_word_kind) { return "CODE@WORD|off"; }
constexpr const char *value_form(log_level_kind) { return "off|error|debug|N"; }

// read is a plain function pointer, so the lambda in each row captures nothing and has its
// member's name built in. expected ends the message for a refused value.
struct key_row {
    board_profile_key_info info;
    const char *expected;
    bool (*read)(board_profile &profile, const std::string &value);
};

// The extra macro lets a default that is itself a macro expand before it is made into text; #name
// and #sets are taken as written.
#define BOARD_PROFILE_STRING(x) #x
// name serves as both the key's text and the profile member, so a key without a member does not
// compile. The order of the .def is also the order of the help.
const key_row key_rows[] = {
#define BOARD_PROFILE_KEY(name, kind, ctype, min, max, deflt, sets, where, expected, help)                     \
    {{#name, value_form(kind##_kind{}), BOARD_PROFILE_STRING(deflt), #sets, help,                             \
      std::string_view(#where) == "host_kernel"},                                                              \
     expected,                                                                                                 \
     [](board_profile &p, const std::string &value) { return read_value(kind##_kind{}, value, min, max, &p.name); }},
#include "host/board_profile.def"
#undef BOARD_PROFILE_KEY
};

std::string trimmed(const std::string &text)
{
    const auto first = text.find_first_not_of(" \t");
    return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

// A chip key into the member of its name; the keys of every other part set nothing here.
#define BOARD_PROFILE_CHIP_SETTING_flag(name) settings.name = profile.name;
#define BOARD_PROFILE_CHIP_SETTING_number(name) settings.name = profile.name;
#define BOARD_PROFILE_CHIP_SETTING_count_or_off(name) settings.name = profile.name.value_or(0);
// One optional member becomes three plain ones: _on tells whether the pair counts, and code and
// word are 0 when it is absent.
#define BOARD_PROFILE_CHIP_SETTING_code_at_word(name)                                                     \
    settings.name##_on = profile.name.has_value();                                                       \
    settings.name##_code = profile.name ? profile.name->code : 0;                                        \
    settings.name##_word = profile.name ? profile.name->word : 0;
// A row's sets column picks one of these macros, and for chip the kind then picks the assignment.
// A new part needs a macro here, if only an empty one, and a chip key of a further kind needs its
// own SETTING macro, or the expansion does not compile.
#define BOARD_PROFILE_CHIP_chip(kind, name) BOARD_PROFILE_CHIP_SETTING_##kind(name)
#define BOARD_PROFILE_CHIP_board_support(kind, name)
#define BOARD_PROFILE_CHIP_datapath(kind, name)
#define BOARD_PROFILE_CHIP_interrupts(kind, name)
#define BOARD_PROFILE_CHIP_kernel(kind, name)
#define BOARD_PROFILE_CHIP_transport(kind, name)
#define BOARD_PROFILE_CHIP_log_facility(kind, name)

pmd_chip_settings board_profile_chip_settings(const board_profile &profile)
{
    pmd_chip_settings settings{};
#define BOARD_PROFILE_KEY(name, kind, ctype, min, max, deflt, sets, where, expected, help)                     \
    BOARD_PROFILE_CHIP_##sets(kind, name)
#include "host/board_profile.def"
#undef BOARD_PROFILE_KEY
    return settings;
}

std::string board_profile_set(board_profile &p, const std::string &assignment)
{
    if (assignment.find('\0') != std::string::npos)
        return "board profile: a NUL byte in '" + assignment.substr(0, assignment.find('\0')) + "...'";
    const auto eq = assignment.find('=');
    const std::string key = eq == std::string::npos ? std::string() : trimmed(assignment.substr(0, eq));
    if (key.empty())
        return "board profile: '" + assignment + "' is not key=value";
    const std::string value = trimmed(assignment.substr(eq + 1));
    // The search ends at the first row of that name. A reader writes only a value it accepts, so
    // an error leaves p unchanged.
    for (const key_row &row : key_rows) {
        if (key != row.info.name)
            continue;
        if (!row.read(p, value))
            return "board profile: " + key + "=" + value + ": expected " + row.expected;
        return {};
    }
    return "board profile: unknown key '" + key + "'";
}

// Built on the first call and kept for the rest of the run, so callers may hold on to the
// reference.
const std::vector<board_profile_key_info> &board_profile_keys()
{
    static const std::vector<board_profile_key_info> keys = [] {
        std::vector<board_profile_key_info> all;
        for (const key_row &row : key_rows)
            all.push_back(row.info);
        return all;
    }();
    return keys;
}

std::string board_profile_help(size_t width)
{
    // KEY=VALUE in a column of its own, the help and default after it, wrapped at blanks.
    const size_t column = 32;
    std::string text = "Board profile keys (--set KEY=VALUE, or lines of a --board file) [defaults]:\n";
    for (const board_profile_key_info &key : board_profile_keys()) {
        std::string line = std::string("  ") + key.name + "=" + key.value;
        // A key text of up to 30 characters is padded to column 32, so 18 characters get 14
        // blanks; a longer one puts its help on the next line.
        line += line.size() + 1 < column ? std::string(column - line.size(), ' ') : "\n" + std::string(column, ' ');
        // The subtraction is unsigned, so the wrapping counts on a width above column.
        size_t room = width - column;
        std::string words = std::string(key.help) + " [" + key.shown + "]";
        while (words.size() > room) {
            // With width 80 the room is 48, and the cut falls on the last blank at index 48 or
            // before.
            const size_t cut = words.rfind(' ', room);
            // A word longer than the room stays whole. Without this stop, npos + 1 would be 0,
            // nothing would be erased and the loop would not end.
            if (cut == std::string::npos || cut == 0)
                break;
            line += words.substr(0, cut) + "\n" + std::string(column, ' ');
            words.erase(0, cut + 1);
        }
        text += line + words + "\n";
    }
    return text;
}

// Lines are applied as they are read: when one is refused, those before it have already changed p.
std::string board_profile_load(board_profile &p, const std::string &path)
{
    // Far more than any profile: a bound, so that a device or a huge file is refused.
    constexpr size_t max_profile_bytes = size_t{1} << 20;
    std::string text;
    if (const std::string error = user_input::read_bounded_file(path, max_profile_bytes, &text); !error.empty()) {
        if (error.rfind("Is ", 0) == 0)
            return "board profile: " + path + " i" + error.substr(1);
        return "board profile: cannot read " + path;
    }
    std::istringstream in(text);
    std::string line;
    unsigned number = 0;
    while (std::getline(in, line)) {
        // Blank and comment lines count too, which keeps the reported number equal to the line in
        // the file.
        number++;
        // A '#' at the start of a line or after a blank starts a comment.
        for (size_t hash = line.find('#'); hash != std::string::npos; hash = line.find('#', hash + 1)) {
            if (hash == 0 || line[hash - 1] == ' ' || line[hash - 1] == '\t') {
                line.erase(hash);
                break;
            }
        }
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos)
            continue;
        const auto last = line.find_last_not_of(" \t\r");
        const std::string error = board_profile_set(p, line.substr(first, last - first + 1));
        if (!error.empty())
            return path + ":" + std::to_string(number) + ": " + error;
    }
    if (in.bad())
        return "board profile: cannot read " + path;
    return {};
}

} // namespace host
