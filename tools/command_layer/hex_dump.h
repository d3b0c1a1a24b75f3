// Raw bytes as i2cdump shows them: a column header, then rows of 16 bytes on 16-byte boundaries,
// each led by the offset of its first column (in four hex digits, or as many as the last row's
// needs, the header over them) and followed by the bytes as ASCII ('.' for bytes that are not
// printable). Columns before the first byte and after the last stay blank.
//        0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f    0123456789abcdef
//   0280: 12 34 56 78                                        .4Vx
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// Nothing for no bytes.
std::string hex_dump(const std::vector<uint8_t> &bytes, uint32_t base);

} // namespace tools
