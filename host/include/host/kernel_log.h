// The kernel log buffer (what dmesg shows) and the board's log facility.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace host {

constexpr int default_message_loglevel = 4;
// The log buffer keeps the latest this many bytes of text, as a kernel booted with
// log_buf_len=8M does: the oldest lines go first, so a long session runs in bounded memory.
constexpr size_t log_buffer_size = size_t{8} << 20;

struct printk_call {
    int level;        // from a leading "<N>", else the default level
    std::string text; // without the level prefix
};

// Everything written since the last clear, level prefixes removed: what dmesg prints.
std::string dmesg();
// The same, each line led by "<N>", the level of the printk that began the line (a call that
// does not end its line is continued by the next, whatever that one's level): what dmesg -r
// prints.
std::string dmesg_raw();
std::vector<printk_call> printk_calls();
// The printk calls made since the last clear, those the buffer has let go of included: a mark
// for printk_calls_since.
uint64_t printk_call_count();
// The calls from the mark on that the buffer still holds.
std::vector<printk_call> printk_calls_since(uint64_t mark);
// Bytes of text the buffer holds now.
size_t log_buffer_bytes();
void log_clear();

// Called with each printk's text as it is written, in order.
void log_set_mirror(std::function<void(const std::string &)> mirror);

// The log facility: lines of an id are enabled up to a level; off enables none.
constexpr int log_level_off = -1;
constexpr int log_level_error = 0;
constexpr int log_level_debug = 3;
void log_facility_set_level(uint32_t id, int level);
int log_facility_level(uint32_t id);
// Name the facility's record carries for an id.
const char *log_facility_name(uint32_t id);
// Every id back to debug.
void log_facility_reset();

} // namespace host
