// Bytes as the tests compare them: two lower-case hex digits each, no separators.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace pmd_test {

inline std::string hex(const std::vector<uint8_t> &bytes)
{
    std::string out;
    char two[3];
    for (uint8_t b : bytes) {
        std::snprintf(two, sizeof two, "%02x", b);
        out += two;
    }
    return out;
}

} // namespace pmd_test
