// printk and the kernel log buffer.
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "driver/platform/kernel_log.h"
#include "host/kernel_log.h"

namespace host {
namespace {

struct log_buffer {
    std::mutex mutex;
    std::deque<printk_call> calls; // the latest, at most log_buffer_size bytes of text
    size_t bytes = 0;
    uint64_t dropped = 0;          // calls let go of since the last clear
    std::function<void(const std::string &)> mirror;
};

log_buffer &buffer()
{
    static log_buffer b;
    return b;
}

// "<N>" at the start of a call sets its level, as printk does.
int take_level(std::string &text)
{
    if (text.size() >= 3 && text[0] == '<' && text[1] >= '0' && text[1] <= '7' && text[2] == '>') {
        const int level = text[1] - '0';
        text.erase(0, 3);
        return level;
    }
    return default_message_loglevel;
}

// As the kernel's ring, the oldest lines make room: whole calls, and then the rest of a line
// whose start went, so the log never begins in the middle of a line.
void make_room(log_buffer &b)
{
    bool line_open = false;
    while (!b.calls.empty() && (b.bytes > log_buffer_size || line_open)) {
        const printk_call &oldest = b.calls.front();
        line_open = !oldest.text.empty() ? oldest.text.back() != '\n' : line_open;
        b.bytes -= oldest.text.size();
        b.calls.pop_front();
        b.dropped++;
    }
}

} // namespace

std::string dmesg()
{
    std::lock_guard lock(buffer().mutex);
    std::string text;
    text.reserve(buffer().bytes);
    for (const auto &call : buffer().calls)
        text += call.text;
    return text;
}

std::string dmesg_raw()
{
    std::lock_guard lock(buffer().mutex);
    std::string raw;
    bool line_start = true;
    for (const auto &call : buffer().calls) {
        for (const char c : call.text) {
            if (line_start)
                raw += "<" + std::to_string(call.level) + ">";
            raw += c;
            line_start = c == '\n';
        }
    }
    return raw;
}

std::vector<printk_call> printk_calls()
{
    std::lock_guard lock(buffer().mutex);
    return {buffer().calls.begin(), buffer().calls.end()};
}

uint64_t printk_call_count()
{
    std::lock_guard lock(buffer().mutex);
    return buffer().dropped + buffer().calls.size();
}

std::vector<printk_call> printk_calls_since(uint64_t mark)
{
    auto &b = buffer();
    std::lock_guard lock(b.mutex);
    const uint64_t skip = mark > b.dropped ? mark - b.dropped : 0;
    if (skip >= b.calls.size())
        return {};
    return {b.calls.begin() + static_cast<std::ptrdiff_t>(skip), b.calls.end()};
}

size_t log_buffer_bytes()
{
    std::lock_guard lock(buffer().mutex);
    return buffer().bytes;
}

void log_clear()
{
    std::lock_guard lock(buffer().mutex);
    buffer().calls.clear();
    buffer().bytes = 0;
    buffer().dropped = 0;
}

void log_set_mirror(std::function<void(const std::string &)> mirror)
{
    std::lock_guard lock(buffer().mutex);
    buffer().mirror = std::move(mirror);
}

} // namespace host

extern "C" int printk(const char *fmt, ...)
{
    // Formatted once where the line fits a driver's line, and again only for a longer one.
    char line[512];
    va_list args;
    va_start(args, fmt);
    va_list again;
    va_copy(again, args);
    const int needed = std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    std::string text;
    if (needed > 0 && static_cast<size_t>(needed) < sizeof line) {
        text.assign(line, static_cast<size_t>(needed));
    } else if (needed > 0) {
        text.assign(static_cast<size_t>(needed), '\0');
        std::vsnprintf(text.data(), text.size() + 1, fmt, again);
    }
    va_end(again);

    const int level = host::take_level(text);
    auto &b = host::buffer();
    std::lock_guard lock(b.mutex);
    b.bytes += text.size();
    const int written = static_cast<int>(text.size());
    b.calls.push_back({level, std::move(text)});
    if (b.mirror)
        b.mirror(b.calls.back().text);
    make_room(b);
    return written;
}
