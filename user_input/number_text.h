// Numbers as the board's users type them, as i2c-tools reads them: decimal, hex after 0x, binary
// after 0b; never octal, so 0100 is one hundred. And the words that stand for numbers: a list of
// bytes, a name from a table (reg for the PMD's register client), or a name or a number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace user_input {

// False for an empty text, a sign, blanks, trailing characters or a value above max.
bool parse_unsigned(const std::string &text, uint64_t max, uint64_t *out);

// words[from] onwards, each a byte (0 to 0xFF), appended to *out: the index of the first word
// that is no byte, or words.size() when all are.
size_t parse_bytes(const std::vector<std::string> &words, size_t from, std::vector<uint8_t> *out);

// A name and the number it stands for.
struct named_number {
    const char *name;
    uint64_t value;
};
// The number the text names: exactly, or in any case with any_case; false for no name of names.
bool parse_name(const std::string &text, std::span<const named_number> names, uint64_t *out, bool any_case = false);
// A name of names, or else a number up to max.
bool parse_name_or_number(const std::string &text, std::span<const named_number> names, uint64_t max, uint64_t *out,
                          bool any_case = false);

} // namespace user_input
