#include "hex_dump.h"

#include <cstdio>

namespace tools {
namespace {

std::string trimmed(std::string line)
{
    line.erase(line.find_last_not_of(' ') + 1);
    return line + "\n";
}

} // namespace

std::string hex_dump(const std::vector<uint8_t> &bytes, uint32_t base)
{
    if (bytes.empty())
        return {};
    const uint64_t first = base;
    const uint64_t end = first + bytes.size();
    // Offsets in at least four digits, all rows as wide as the last, the header over them.
    unsigned digits = 4;
    while (digits < 16 && (((end - 1) & ~uint64_t{0xF}) >> (4 * digits)) != 0)
        digits++;
    std::string out = std::string(static_cast<size_t>(digits) + 2, ' ') +
                      "0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f    0123456789abcdef\n";
    char text[40]; // up to 16 hex digits of a 64-bit row and the colon
    for (uint64_t row = first & ~uint64_t{0xF}; row < end; row += 16) {
        std::snprintf(text, sizeof text, "%0*llx:", static_cast<int>(digits), static_cast<unsigned long long>(row));
        std::string line = text;
        std::string ascii;
        for (uint64_t at = row; at < row + 16; at++) {
            if (at < first || at >= end) {
                line += "   ";
                ascii += ' ';
                continue;
            }
            const uint8_t b = bytes[at - first];
            std::snprintf(text, sizeof text, " %02x", b);
            line += text;
            ascii += b >= 0x20 && b < 0x7F ? static_cast<char>(b) : '.';
        }
        out += trimmed(line + "    " + ascii);
    }
    return out;
}

} // namespace tools
