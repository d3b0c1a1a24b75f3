/*
 * Turns text into an unsigned number no greater than a given maximum, in decimal, in hex after 0x
 * or in octal after a leading 0.
 */
#include "host/number_text.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace host {

bool parse_unsigned(const std::string &text, uint64_t max, uint64_t *out)
{
    // strtoull itself would skip leading blanks and accept a sign, turning "-1" into a huge value,
    // so a digit must come first.
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0])))
        return false;
    errno = 0;
    char *end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || value > max)
        return false;
    *out = value;
    return true;
}

} // namespace host
