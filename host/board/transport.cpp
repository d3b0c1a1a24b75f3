// The GPON PHY I2C transport module.
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

#include "driver/platform/gpon_phy_i2c.h"
#include "host/board.h"
#include "host/context.h"
#include "host/transport.h"
#include "model/pmd_model.h"

namespace host {
namespace {

constexpr size_t header_len = pmd_model::header_len;
// Start and stop, the address byte, and a repeated start with a second address byte for reads.
constexpr uint64_t clocks_write = 1 + 9 + 1;
// A write costs 11 clocks and a read 21 before any data; each byte on the wire adds 9, eight bits
// and an acknowledge.
constexpr uint64_t clocks_read = 1 + 9 + 1 + 9 + 1;

// The counters and fault settings are atomic because transport_fail_call, transport_short_call and
// transport_get_stats touch them without the bus lock; trace is used only under it.
struct transport {
    std::mutex bus; // one frame on the wire at a time
    std::atomic<uint64_t> calls{0};
    std::atomic<uint64_t> clocks{0};
    std::atomic<uint64_t> fail_call{0};
    std::atomic<uint64_t> short_call{0};
    FILE *trace = nullptr;
};

transport &tp()
{
    static transport t;
    return t;
}

void append_hex(std::string &out, const uint8_t *bytes, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < n; i++) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0xF];
    }
}

// The caller holds bus, which keeps the lines whole and in the order of the frames. Flushing each
// line keeps the trace complete up to the last transfer.
void trace_line(transport &t, const std::string &line)
{
    if (t.trace == nullptr)
        return;
    std::fputs(line.c_str(), t.trace);
    std::fputc('\n', t.trace);
    std::fflush(t.trace);
}

} // namespace

void transport_reset()
{
    auto &t = tp();
    std::lock_guard lock(t.bus);
    t.calls = 0;
    t.clocks = 0;
    t.fail_call = 0;
    t.short_call = 0;
}

bool transport_set_trace(const std::string &path)
{
    // Has to come before the lock, since transport_close_trace takes bus itself.
    transport_close_trace();
    if (path.empty())
        return true;
    auto &t = tp();
    std::lock_guard lock(t.bus);
    t.trace = std::fopen(path.c_str(), "w");
    return t.trace != nullptr;
}

void transport_close_trace()
{
    auto &t = tp();
    std::lock_guard lock(t.bus);
    if (t.trace != nullptr)
        std::fclose(t.trace);
    t.trace = nullptr;
}

// k is compared with the running count of reads and writes together, which gives the first call
// after a reset the number 1, so 0 means no call fails.
void transport_fail_call(uint64_t k)
{
    tp().fail_call = k;
}

void transport_short_call(uint64_t k)
{
    tp().short_call = k;
}

transport_stats transport_get_stats()
{
    return {tp().calls.load(), tp().clocks.load()};
}

} // namespace host

extern "C" int gponPhy_write(uint8_t client, uint8_t *buf, uint16_t len)
{
    host::might_sleep("gponPhy_write");
    auto &t = host::tp();
    std::lock_guard lock(t.bus);
    // A call set to fail is still counted and charged its clocks, though the chip never sees the
    // frame.
    const uint64_t call = ++t.calls;
    t.clocks += host::clocks_write + 9u * len;
    int result = -1;
    if (call != t.fail_call.load()) {
        result = host::board_pmd().bus_write(client, buf, len);
        // The chip has been given the whole frame by now; only the count reported to the caller is
        // one less.
        if (call == t.short_call.load() && result > 0)
            result -= 1;
    }
    std::string line = "W " + std::to_string(client) + " ";
    host::append_hex(line, buf, len);
    line += " " + std::to_string(result);
    host::trace_line(t, line);
    return result;
}

// buf carries the request header in and the answer out, so it must hold at least header_len bytes
// even when len is smaller.
extern "C" int gponPhy_read(uint8_t client, uint8_t *buf, uint16_t len)
{
    host::might_sleep("gponPhy_read");
    auto &t = host::tp();
    std::lock_guard lock(t.bus);
    const uint64_t call = ++t.calls;
    t.clocks += host::clocks_read + 9u * (host::header_len + len);
    uint8_t header[host::header_len];
    for (size_t i = 0; i < host::header_len; i++)
        header[i] = buf[i];
    int result = -1;
    if (call != t.fail_call.load()) {
        // The chip answers into a scratch buffer, so that buf receives just the bytes that count
        // as arrived.
        std::string answer(len, '\0');
        auto *data = reinterpret_cast<uint8_t *>(answer.data());
        result = host::board_pmd().bus_read(client, header, data, len);
        if (result > 0) {
            // One byte short: the last byte never arrives.
            if (call == t.short_call.load())
                result -= 1;
            for (int i = 0; i < result; i++)
                buf[i] = data[i];
        }
    }
    // The data column shows len bytes of buf, so after a failed or short read the part that did
    // not arrive is what buf held before the call.
    std::string line = "R " + std::to_string(client) + " ";
    host::append_hex(line, header, host::header_len);
    line += " " + std::to_string(len) + " " + std::to_string(result) + " ";
    if (len == 0)
        line += "-";
    else
        host::append_hex(line, buf, len);
    host::trace_line(t, line);
    return result;
}
