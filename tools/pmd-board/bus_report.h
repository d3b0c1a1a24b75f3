// What traffic costs on the I2C bus, in one line, for the bus and download commands and the end
// of load: "WHAT: N transfers, B bytes, C clocks, T ms at K kHz".
#pragma once

#include <string>

#include "host/transport.h"

namespace pmd_board {

host::transport_stats bus_since(const host::transport_stats &start);
std::string bus_cost(const std::string &what, const host::transport_stats &traffic, unsigned khz);

} // namespace pmd_board
