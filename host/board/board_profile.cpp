/*
 * Fills a board_profile from text, one KEY=VALUE assignment at a time. board_profile_set trims
 * both halves, finds the key in a chain of comparisons and writes the matching field once the
 * value has passed its range check. board_profile_load reads a whole file, strips comments and
 * blanks, and feeds each remaining line to board_profile_set. Both return an empty string on
 * success and a message otherwise. Loading stops at the first bad line, and the assignments before
 * it stay in the profile.
 */
#include "host/board_profile.h"

#include <sys/stat.h>

#include <sstream>

#include "driver/pmd_access/pmd_wire.h"
#include "host/bounded_file.h"
#include "host/number_text.h"

namespace host {
namespace {

// Just the exact texts 0 and 1 are taken; *out is left alone for anything else, such as "true" or
// "01".
bool parse_flag(const std::string &text, bool *out)
{
    if (text == "0" || text == "1") {
        *out = text == "1";
        return true;
    }
    return false;
}

std::string bad_value(const std::string &key, const std::string &value, const char *expected)
{
    return "board profile: " + key + "=" + value + ": expected " + expected;
}

} // namespace

// Each branch stores its field only after the value has passed its check, so a refused assignment
// leaves the profile as it was.
std::string board_profile_set(board_profile &p, const std::string &assignment)
{
    // parse_unsigned reads through c_str(), where a NUL would end the number early, so such text
    // is refused whole.
    if (assignment.find('\0') != std::string::npos)
        return "board profile: a NUL byte in '" + assignment.substr(0, assignment.find('\0')) + "...'";
    // The first '=' divides key from value, so a value may hold further ones.
    const auto eq = assignment.find('=');
    const auto trimmed = [](const std::string &text) {
        const auto first = text.find_first_not_of(" \t");
        return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(" \t") - first + 1);
    };
    // A missing '=' and a blank key both end up as an empty key and share one message.
    const std::string key = eq == std::string::npos ? std::string() : trimmed(assignment.substr(0, eq));
    if (key.empty())
        return "board profile: '" + assignment + "' is not key=value";
    const std::string value = trimmed(assignment.substr(eq + 1));
    uint64_t n = 0;
    bool flag = false;

    // The max passed in has to fit uint16_t, as the cast after the check narrows without a further
    // test.
    auto optional_number = [&](std::optional<uint16_t> *field, uint64_t max) -> std::string {
        if (value == "none") {
            *field = std::nullopt;
            return {};
        }
        if (!parse_unsigned(value, max, &n))
            return bad_value(key, value, "a number up to 0xFFFF, or none");
        *field = static_cast<uint16_t>(n);
        return {};
    };
    // Calls are counted from 1, so 0 names no call and is refused; "off" is how the fault is left
    // out.
    auto call_number = [&](std::optional<uint64_t> *field) -> std::string {
        if (value == "off") {
            *field = std::nullopt;
            return {};
        }
        if (!parse_unsigned(value, UINT64_MAX, &n) || n == 0)
            return bad_value(key, value, "a count from 1, or off");
        *field = n;
        return {};
    };
    auto flag_field = [&](bool *field) -> std::string {
        if (!parse_flag(value, &flag))
            return bad_value(key, value, "0 or 1");
        *field = flag;
        return {};
    };

    if (key == "optics_type") {
        if (!parse_unsigned(value, 0xFFFF, &n))
            return bad_value(key, value, "a number up to 0xFFFF");
        p.optics_type = static_cast<uint16_t>(n);
        return {};
    }
    if (key == "optics_query_fails")
        return flag_field(&p.optics_query_fails);
    if (key == "gpon_board_type") {
        if (!parse_unsigned(value, 0xFFFFFFFF, &n))
            return bad_value(key, value, "a 32-bit number");
        p.gpon_board_type = static_cast<uint32_t>(n);
        return {};
    }
    if (key == "datapath_system_object")
        return flag_field(&p.datapath_system_object);
    if (key == "alarm_irq")
        return optional_number(&p.alarm_irq, 0xFFFF);
    if (key == "alarm_irq_taken")
        return flag_field(&p.alarm_irq_taken);
    if (key == "reset_gpio")
        return optional_number(&p.reset_gpio, 0xFFFF);
    if (key == "chrdev_239_taken")
        return flag_field(&p.chrdev_239_taken);
    if (key == "thread_create_fails")
        return flag_field(&p.thread_create_fails);
    if (key == "fail_alloc")
        return call_number(&p.fail_alloc);
    if (key == "fail_transfer")
        return call_number(&p.fail_transfer);
    if (key == "short_transfer")
        return call_number(&p.short_transfer);
    if (key == "i2c_khz") {
        if (!parse_unsigned(value, 10000, &n) || n == 0)
            return bad_value(key, value, "a bus clock from 1 to 10000 kHz");
        p.i2c_khz = static_cast<unsigned>(n);
        return {};
    }
    if (key == "refclk_result") {
        if (!parse_unsigned(value, PMD_CHIP_REFCLK_RESULT_MAX, &n))
            return bad_value(key, value, "a number up to 127");
        p.refclk_result = static_cast<uint32_t>(n);
        return {};
    }
    if (key == "pll_lock_after") {
        if (!parse_unsigned(value, 0xFFFFFFFF, &n))
            return bad_value(key, value, "a 32-bit count, 0 for never");
        p.pll_lock_after = static_cast<uint32_t>(n);
        return {};
    }
    // Not done by call_number, because this field is 32 bits wide: the limit here keeps the cast
    // from cutting the count.
    if (key == "corrupt_readback") {
        if (value == "off") {
            p.corrupt_readback = std::nullopt;
            return {};
        }
        if (!parse_unsigned(value, 0xFFFFFFFF, &n) || n == 0)
            return bad_value(key, value, "a 32-bit count from 1, or off");
        p.corrupt_readback = static_cast<uint32_t>(n);
        return {};
    }
    if (key == "mailbox_stale" || key == "mailbox_seq_lag") {
        if (!parse_unsigned(value, 0xFFFFFFFF, &n))
            return bad_value(key, value, "a 32-bit count");
        (key == "mailbox_stale" ? p.mailbox_stale : p.mailbox_seq_lag) = static_cast<uint32_t>(n);
        return {};
    }
    if (key == "mailbox_error") {
        if (value == "off") {
            p.mailbox_error = std::nullopt;
            return {};
        }
        // 0x12@5 gives code 18 in n and data word 5 in word. A missing half or a second '@' fails,
        // as parse_unsigned wants a digit first and nothing after the number.
        const auto at = value.find('@');
        uint64_t word = 0;
        if (at == std::string::npos || !parse_unsigned(value.substr(0, at), 0xFFFF, &n) ||
            !parse_unsigned(value.substr(at + 1), PMD_MAILBOX_SEQ_MASK, &word))
            return bad_value(key, value, "CODE@WORD (a code up to 0xFFFF, a data word up to 63), or off");
        p.mailbox_error = board_profile::mailbox_error_at{static_cast<uint16_t>(n), static_cast<uint8_t>(word)};
        return {};
    }
    if (key == "mailbox_silent")
        return flag_field(&p.mailbox_silent);
    return "board profile: unknown key '" + key + "'";
}

std::string board_profile_load(board_profile &p, const std::string &path)
{
    // Far more than any profile: a bound, so that a device or a huge file is refused.
    constexpr size_t max_profile_bytes = size_t{1} << 20;
    std::string text;
    if (const std::string error = read_bounded_file(path, max_profile_bytes, &text); !error.empty()) {
        // The error is joined on as a sentence: "Is a directory" loses its "I" and the message
        // reads "<path> is a directory".
        if (error.rfind("Is ", 0) == 0)
            return "board profile: " + path + " i" + error.substr(1);
        return "board profile: cannot read " + path;
    }
    std::istringstream in(text);
    std::string line;
    unsigned number = 0;
    while (std::getline(in, line)) {
        // Counted before blank lines are skipped, so the number in a message matches the file.
        number++;
        // A '#' at the start of a line or after a blank starts a comment.
        for (size_t hash = line.find('#'); hash != std::string::npos; hash = line.find('#', hash + 1)) {
            // "a#b" keeps its '#', while "i2c_khz=400 # bus" is cut back to the assignment.
            if (hash == 0 || line[hash - 1] == ' ' || line[hash - 1] == '\t') {
                line.erase(hash);
                break;
            }
        }
        // '\r' is dropped too, so files with CRLF line ends load.
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos)
            continue;
        const auto last = line.find_last_not_of(" \t\r");
        const std::string error = board_profile_set(p, line.substr(first, last - first + 1));
        if (!error.empty())
            return path + ":" + std::to_string(number) + ": " + error;
    }
    // getline also ends the loop at a plain end of file; bad() tells a read error from that.
    if (in.bad())
        return "board profile: cannot read " + path;
    return {};
}

} // namespace host
