// The GPON PHY I2C transport module: counts its calls from 1 since the board started, runs each
// transfer through its hooks to the bus target on the other end of the wire (the PMD model),
// writes the trace and accounts for the wire.
//
// Trace, one line per call in call order, with the result the caller got:
//   W <client> <frame hex> <result>
//   R <client> <header hex> <len> <result> <data hex, or - when len is 0>
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace host {

struct transport_stats {
    uint64_t calls;
    uint64_t bytes;  // bytes on the wire, address bytes included
    uint64_t clocks; // I2C clocks on the wire: start, address, 9 per byte, repeated start, stop
};

// The chip on the other end: each returns the count it acknowledged, or -1 for a frame it refused.
struct bus_target {
    std::function<int(uint8_t client, const uint8_t *frame, size_t len)> write;
    std::function<int(uint8_t client, const uint8_t *header, uint8_t *answer, size_t len)> read;
};

// One transfer as a hook sees it.
struct i2c_transfer {
    uint64_t call; // 1 for the first call since the board started
    uint8_t client;
    bool is_read;
    const uint8_t *frame; // a write's header and payload, a read's header
    size_t frame_len;
    uint8_t *answer;      // a read's room for the bytes that come back; the caller gets the first
    size_t answer_len;    // `result` of them, where result is what the hook chain returns
};

// A hook sees every transfer before the target does. It answers the transfer itself by
// returning without calling pass_on (the frame then never reaches the target), or passes it on
// and returns what pass_on gave, or something else: a short count, a failure; for a read it may
// also change the answer bytes. Hooks run in the order they were added, under the bus, and must
// not call the transport.
using transport_hook = std::function<int(const i2c_transfer &transfer, const std::function<int()> &pass_on)>;

// Fresh counters, no hooks, no target.
void transport_reset();
void transport_attach(bus_target target);
int transport_add_hook(transport_hook hook);
void transport_remove_hook(int id);

// Hooks for the faults the board profile names: call k fails without reaching the target; call
// k reaches it and reports one byte less (for a read, the last byte never arrives).
transport_hook fail_call_hook(uint64_t k);
transport_hook short_call_hook(uint64_t k);
// The same from call k on: k and every call after it, as a bus that has gone dead or a target
// that always drops the last byte.
transport_hook fail_calls_from_hook(uint64_t k);
transport_hook short_calls_from_hook(uint64_t k);
// One slot each for those two faults: replaces the previous one; 0 takes it away.
void transport_fail_call(uint64_t k);
void transport_short_call(uint64_t k);

// At a bus clock of khz, each transfer from now on takes its clocks' time on the wire, the bus
// held meanwhile, as on a real board (the progress of a long command can then be seen); 0: none,
// the simulated bus's own, which takes no time.
void transport_set_wire_time(unsigned khz);

// Empty path: no trace. Returns false when the file cannot be opened.
bool transport_set_trace(const std::string &path);
void transport_close_trace();
// False once a line of the trace set last could not be written, or the file not closed.
bool transport_trace_ok();
transport_stats transport_get_stats();

} // namespace host
