// The GPON PHY I2C transport module: counts its calls from 1 since the board started,
// applies the fault hooks, writes the trace and hands each frame to the PMD model.
//
// Trace, one line per call in call order:
//   W <client> <frame hex> <result>
//   R <client> <header hex> <len> <result> <data hex, or - when len is 0>
#pragma once

#include <cstdint>
#include <string>

namespace host {

struct transport_stats {
    uint64_t calls;
    uint64_t clocks; // I2C clocks on the wire: start, address, 9 per byte, repeated start, stop
};

void transport_reset();
// Empty path: no trace. Returns false when the file cannot be opened.
bool transport_set_trace(const std::string &path);
void transport_close_trace();
void transport_fail_call(uint64_t k);  // 0: off
void transport_short_call(uint64_t k); // 0: off
transport_stats transport_get_stats();

} // namespace host
