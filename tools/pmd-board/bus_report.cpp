/*
 * Takes the I2C traffic since an earlier reading of the transport's running totals, and words such
 * traffic as one line with its time on the bus.
 */
#include "bus_report.h"

#include <cstdio>

namespace pmd_board {

host::transport_stats bus_since(const host::transport_stats &start)
{
    const auto now = host::transport_get_stats();
    return {now.calls - start.calls, now.bytes - start.bytes, now.clocks - start.clocks};
}

// A clock at K kHz lasts 1/K ms.
std::string bus_cost(const std::string &what, const host::transport_stats &traffic, unsigned khz)
{
    char text[200];
    // 600 clocks at 400 kHz print as 1.500 ms; text beyond 199 characters is cut off.
    std::snprintf(text, sizeof text, "%s: %llu transfers, %llu bytes, %llu clocks, %.3f ms at %u kHz\n", what.c_str(),
                  static_cast<unsigned long long>(traffic.calls), static_cast<unsigned long long>(traffic.bytes),
                  static_cast<unsigned long long>(traffic.clocks), static_cast<double>(traffic.clocks) / khz, khz);
    return text;
}

} // namespace pmd_board
