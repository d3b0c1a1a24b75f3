#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace board {

// Sixteen bytes a line, each line led by the offset of its first byte:
//   0280: 00 11 22 33 44 55 66 77 88 99 aa bb cc dd ee ff
std::string hex_dump(const std::vector<uint8_t> &bytes, uint32_t base);

} // namespace board
