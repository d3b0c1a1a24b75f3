// printk and the kernel log buffer.
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "driver/platform/kernel_log.h"
#include "host/kernel_log.h"

namespace host {
namespace {

struct log_buffer {
    std::mutex mutex;
    std::string text;
    std::vector<printk_call> calls;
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

} // namespace

std::string dmesg()
{
    std::lock_guard lock(buffer().mutex);
    return buffer().text;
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
    return buffer().calls;
}

void log_clear()
{
    std::lock_guard lock(buffer().mutex);
    buffer().text.clear();
    buffer().calls.clear();
}

void log_set_mirror(std::function<void(const std::string &)> mirror)
{
    std::lock_guard lock(buffer().mutex);
    buffer().mirror = std::move(mirror);
}

} // namespace host

extern "C" int printk(const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    va_list copy;
    va_copy(copy, args);
    const int needed = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string text(needed > 0 ? static_cast<size_t>(needed) : 0, '\0');
    if (needed > 0)
        std::vsnprintf(text.data(), text.size() + 1, fmt, args);
    va_end(args);

    const int level = host::take_level(text);
    auto &b = host::buffer();
    std::lock_guard lock(b.mutex);
    b.text += text;
    b.calls.push_back({level, text});
    if (b.mirror)
        b.mirror(text);
    return static_cast<int>(text.size());
}
