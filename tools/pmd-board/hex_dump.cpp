/*
 * Formats bytes as lines of hex, each led by its offset from base; no bytes give an empty string.
 */
#include "hex_dump.h"

#include <cstdio>

namespace board {

std::string hex_dump(const std::vector<uint8_t> &bytes, uint32_t base)
{
    std::string out;
    char text[16];
    for (size_t i = 0; i < bytes.size(); i++) {
        if (i % 16 == 0) {
            std::snprintf(text, sizeof text, "%04x:", static_cast<unsigned>(base + i));
            out += text;
        }
        std::snprintf(text, sizeof text, " %02x", bytes[i]);
        out += text;
        // Ends full lines and a short last one: 17 bytes make two lines.
        if (i % 16 == 15 || i + 1 == bytes.size())
            out += '\n';
    }
    return out;
}

} // namespace board
