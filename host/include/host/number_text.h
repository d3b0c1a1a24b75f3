// Numbers as the board's users type them: decimal, or hex after 0x, read as i2c-tools read them.
#pragma once

#include <cstdint>
#include <string>

namespace host {

// False for an empty text, a sign, blanks, trailing characters or a value above max.
bool parse_unsigned(const std::string &text, uint64_t max, uint64_t *out);

} // namespace host
