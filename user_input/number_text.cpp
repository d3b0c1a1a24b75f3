/*
 * Turns typed words into numbers, either by their digits or by looking them up in a table of
 * names. parse_unsigned() does all the digit reading, and parse_bytes() and parse_name_or_number()
 * build on it. The parsers of a single value write *out only on success, so a caller's default
 * survives a refusal.
 */
#include "user_input/number_text.h"

#include <cctype>

namespace user_input {

// The digits are read by hand so that nothing but the three forms gets through: no sign, no
// blank, no octal (a leading 0 is just a 0), and no value past 64 bits.
bool parse_unsigned(const std::string &text, uint64_t max, uint64_t *out)
{
    unsigned base = 10;
    size_t i = 0;
    // A prefix counts only with something after it, so "0x" alone is read as decimal and refused
    // at its x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        i = 2;
    } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'b' || text[1] == 'B')) {
        base = 2;
        i = 2;
    }
    if (i >= text.size())
        return false;
    uint64_t value = 0;
    for (; i < text.size(); i++) {
        const int c = static_cast<unsigned char>(text[i]);
        unsigned digit;
        if (std::isdigit(c))
            digit = static_cast<unsigned>(c - '0');
        else if (base == 16 && std::isxdigit(c))
            digit = static_cast<unsigned>(std::tolower(c) - 'a' + 10);
        else
            return false;
        // Dividing tests for overflow before the multiplication: in decimal, 1844674407370955161
        // followed by 5 is exactly UINT64_MAX and passes, while a 6 there is refused. The digit
        // test stops a 2 in binary.
        if (digit >= base || value > (UINT64_MAX - digit) / base)
            return false;
        value = value * base + digit;
    }
    if (value > max)
        return false;
    *out = value;
    return true;
}

size_t parse_bytes(const std::vector<std::string> &words, size_t from, std::vector<uint8_t> *out)
{
    for (size_t i = from; i < words.size(); i++) {
        uint64_t byte = 0;
        if (!parse_unsigned(words[i], 0xFF, &byte))
            return i;
        // Bytes before a refused word stay in *out.
        out->push_back(static_cast<uint8_t>(byte));
    }
    return words.size();
}

bool parse_name(const std::string &text, std::span<const named_number> names, uint64_t *out, bool any_case)
{
    for (const named_number &n : names) {
        const std::string name = n.name;
        // Comparing lengths first keeps text[i] in range and stops a prefix from matching; of
        // equal names the first in the table wins.
        bool same = name.size() == text.size();
        for (size_t i = 0; same && i < name.size(); i++)
            same = any_case ? std::tolower(static_cast<unsigned char>(name[i])) ==
                                  std::tolower(static_cast<unsigned char>(text[i]))
                            : name[i] == text[i];
        if (same) {
            *out = n.value;
            return true;
        }
    }
    return false;
}

bool parse_name_or_number(const std::string &text, std::span<const named_number> names, uint64_t max, uint64_t *out,
                          bool any_case)
{
    // The name is tried first, and max bounds only a typed number, not a value from the table.
    return parse_name(text, names, out, any_case) || parse_unsigned(text, max, out);
}

} // namespace user_input
