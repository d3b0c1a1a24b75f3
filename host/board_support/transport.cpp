// The GPON PHY I2C transport module.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "driver/platform/gpon_phy_i2c.h"
#include "driver/pmd_access/pmd_wire.h"
#include "host/context.h"
#include "host/transport.h"
#include "trace_file.h"

namespace host {
namespace {

// Start and stop, the address byte, and a repeated start with a second address byte for reads.
constexpr uint64_t clocks_write = 1 + 9 + 1;
constexpr uint64_t clocks_read = 1 + 9 + 1 + 9 + 1;

struct transport {
    std::mutex bus; // one frame on the wire at a time; guards everything below
    std::atomic<uint64_t> calls{0};
    std::atomic<uint64_t> bytes{0};
    std::atomic<uint64_t> clocks{0};
    bus_target target;
    std::vector<std::pair<int, transport_hook>> hooks;
    int next_hook_id = 1;
    int fail_hook = 0;
    int short_hook = 0;
    std::vector<uint8_t> answer; // a read's answer before it is stored back, kept between calls
    trace_file trace;
    unsigned wire_khz = 0; // a transfer takes its time on the wire at this clock; 0: none
};

transport &the_transport()
{
    static transport t;
    return t;
}

// Only the bus's holder changes the counters, so each is a plain load and store; they are atomic
// for transport_get_stats, which reads them without the bus.
void count_transfer(transport &t, uint64_t bytes, uint64_t clocks)
{
    t.calls.store(t.calls.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    t.bytes.store(t.bytes.load(std::memory_order_relaxed) + bytes, std::memory_order_relaxed);
    t.clocks.store(t.clocks.load(std::memory_order_relaxed) + clocks, std::memory_order_relaxed);
    // A clock at K kHz lasts 1000/K microseconds.
    if (t.wire_khz != 0)
        std::this_thread::sleep_for(std::chrono::microseconds(clocks * 1000 / t.wire_khz));
}

int to_target(transport &t, const i2c_transfer &x)
{
    if (x.is_read)
        return t.target.read ? t.target.read(x.client, x.frame, x.answer, x.answer_len) : -1;
    return t.target.write ? t.target.write(x.client, x.frame, x.frame_len) : -1;
}

struct hook_step {
    transport &t;
    size_t next; // the hook after this one, or the target past the last
    const i2c_transfer &x;
};

int through_hooks(transport &t, size_t i, const i2c_transfer &x)
{
    if (i == t.hooks.size())
        return to_target(t, x);
    // One pointer fits in the function's own storage, so passing a frame on allocates nothing.
    const hook_step step{t, i + 1, x};
    const std::function<int()> pass_on = [s = &step] { return through_hooks(s->t, s->next, s->x); };
    return t.hooks[i].second(x, pass_on);
}

void append_hex(std::string &out, const uint8_t *bytes, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < n; i++) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0xF];
    }
}

int add_hook_locked(transport &t, transport_hook hook)
{
    const int id = t.next_hook_id++;
    t.hooks.emplace_back(id, std::move(hook));
    return id;
}

void remove_hook_locked(transport &t, int id)
{
    for (auto it = t.hooks.begin(); it != t.hooks.end(); ++it) {
        if (it->first == id) {
            t.hooks.erase(it);
            return;
        }
    }
}

void set_fault_slot(int &slot, uint64_t k, transport_hook (*make)(uint64_t))
{
    auto &t = the_transport();
    std::lock_guard lock(t.bus);
    remove_hook_locked(t, slot);
    slot = k == 0 ? 0 : add_hook_locked(t, make(k));
}

} // namespace

void transport_reset()
{
    auto &t = the_transport();
    std::lock_guard lock(t.bus);
    t.calls = 0;
    t.bytes = 0;
    t.clocks = 0;
    t.target = {};
    t.hooks.clear();
    t.fail_hook = 0;
    t.short_hook = 0;
    t.wire_khz = 0;
}

void transport_set_wire_time(unsigned khz)
{
    auto &t = the_transport();
    std::lock_guard lock(t.bus);
    t.wire_khz = khz;
}

void transport_attach(bus_target target)
{
    auto &t = the_transport();
    std::lock_guard lock(t.bus);
    t.target = std::move(target);
}

int transport_add_hook(transport_hook hook)
{
    auto &t = the_transport();
    std::lock_guard lock(t.bus);
    return add_hook_locked(t, std::move(hook));
}

void transport_remove_hook(int id)
{
    auto &t = the_transport();
    std::lock_guard lock(t.bus);
    remove_hook_locked(t, id);
}

transport_hook fail_call_hook(uint64_t k)
{
    return [k](const i2c_transfer &x, const std::function<int()> &pass_on) {
        return x.call == k ? -1 : pass_on();
    };
}

transport_hook short_call_hook(uint64_t k)
{
    return [k](const i2c_transfer &x, const std::function<int()> &pass_on) {
        const int result = pass_on();
        return x.call == k && result > 0 ? result - 1 : result;
    };
}

transport_hook fail_calls_from_hook(uint64_t k)
{
    return [k](const i2c_transfer &x, const std::function<int()> &pass_on) {
        return x.call >= k ? -1 : pass_on();
    };
}

transport_hook short_calls_from_hook(uint64_t k)
{
    return [k](const i2c_transfer &x, const std::function<int()> &pass_on) {
        const int result = pass_on();
        return x.call >= k && result > 0 ? result - 1 : result;
    };
}

void transport_fail_call(uint64_t k)
{
    set_fault_slot(the_transport().fail_hook, k, fail_call_hook);
}

void transport_short_call(uint64_t k)
{
    set_fault_slot(the_transport().short_hook, k, short_call_hook);
}

bool transport_set_trace(const std::string &path)
{
    auto &t = the_transport();
    std::lock_guard lock(t.bus);
    return t.trace.open(path);
}

bool transport_trace_ok()
{
    auto &t = the_transport();
    std::lock_guard lock(t.bus);
    return t.trace.ok();
}

void transport_close_trace()
{
    auto &t = the_transport();
    std::lock_guard lock(t.bus);
    t.trace.close();
}

transport_stats transport_get_stats()
{
    return {the_transport().calls.load(), the_transport().bytes.load(), the_transport().clocks.load()};
}

} // namespace host

extern "C" int gponPhy_write(uint8_t client, uint8_t *buf, uint16_t len)
{
    host::might_sleep("gponPhy_write");
    auto &t = host::the_transport();
    std::lock_guard lock(t.bus);
    const host::i2c_transfer x{t.calls + 1, client, false, buf, len, nullptr, 0};
    host::count_transfer(t, 1u + len, host::clocks_write + 9u * len);
    const int result = host::through_hooks(t, 0, x);
    if (t.trace.is_open()) {
        std::string line = "W " + std::to_string(client) + " ";
        host::append_hex(line, buf, len);
        line += " " + std::to_string(result);
        t.trace.write_line(line);
    }
    return result;
}

extern "C" int gponPhy_read(uint8_t client, uint8_t *buf, uint16_t len)
{
    host::might_sleep("gponPhy_read");
    auto &t = host::the_transport();
    std::lock_guard lock(t.bus);
    // The header goes out before the answer lands over it.
    uint8_t header[PMD_FRAME_HEADER_LEN];
    for (size_t i = 0; i < PMD_FRAME_HEADER_LEN; i++)
        header[i] = buf[i];
    t.answer.assign(len, 0);
    const host::i2c_transfer x{t.calls + 1, client, true, header, PMD_FRAME_HEADER_LEN, t.answer.data(), len};
    host::count_transfer(t, 2u + PMD_FRAME_HEADER_LEN + len, host::clocks_read + 9u * (PMD_FRAME_HEADER_LEN + len));
    const int result = host::through_hooks(t, 0, x);
    // The bytes the caller is told of, in one copy: a loop by index would go a byte at a time.
    if (result > 0)
        std::memcpy(buf, t.answer.data(), std::min<size_t>(static_cast<size_t>(result), len));
    if (t.trace.is_open()) {
        std::string line = "R " + std::to_string(client) + " ";
        host::append_hex(line, header, PMD_FRAME_HEADER_LEN);
        line += " " + std::to_string(len) + " " + std::to_string(result) + " ";
        if (len == 0)
            line += "-";
        else
            host::append_hex(line, buf, len);
        t.trace.write_line(line);
    }
    return result;
}
