// Numbers as the board's users type them, as i2c-tools reads them: decimal, hex after 0x, binary
// after 0b; never octal, so 0100 is one hundred.
#pragma once

#include <cstdint>
#include <string>

namespace user_input {

// False for an empty text, a sign, blanks, trailing characters or a value above max.
bool parse_unsigned(const std::string &text, uint64_t max, uint64_t *out);

} // namespace user_input
