// The board trace's file. Each line is flushed as it is written, so that a trace stays whole up
// to the last call however the run ends.
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <mutex>

#include "board_trace_line.h"
#include "host/board_trace.h"

namespace host {
namespace {

// mutex guards file and failed; on is atomic so that board_trace_on can answer without the lock.
struct board_trace {
    std::mutex mutex;
    std::atomic<bool> on{false};
    FILE *file = nullptr;
    bool failed = false;
};

board_trace &bt()
{
    static board_trace t;
    return t;
}

} // namespace

bool board_trace_set(const std::string &path)
{
    // Closed before the lock is taken: board_trace_close locks the same mutex, which is not
    // recursive.
    board_trace_close();
    if (path.empty())
        return true;
    auto &t = bt();
    std::lock_guard lock(t.mutex);
    // A past failure is forgotten only here, when a new trace is asked for, so board_trace_ok
    // still reports it after the close.
    t.failed = false;
    t.file = std::fopen(path.c_str(), "w");
    t.on = t.file != nullptr;
    return t.file != nullptr;
}

void board_trace_close()
{
    auto &t = bt();
    std::lock_guard lock(t.mutex);
    if (t.file != nullptr && std::fclose(t.file) != 0)
        t.failed = true;
    t.file = nullptr;
    t.on = false;
}

bool board_trace_ok()
{
    auto &t = bt();
    std::lock_guard lock(t.mutex);
    return !t.failed;
}

bool board_trace_on()
{
    return bt().on.load();
}

void board_trace_line(const std::string &line)
{
    auto &t = bt();
    std::lock_guard lock(t.mutex);
    // The trace may have been closed since the caller asked board_trace_on, so the file is checked
    // again under the lock.
    if (t.file == nullptr)
        return;
    if (std::fputs(line.c_str(), t.file) < 0 || std::fputc('\n', t.file) == EOF || std::fflush(t.file) != 0)
        t.failed = true;
}

std::string trace_symbol(const void *function)
{
    if (function == nullptr)
        return "null";
    Dl_info info{};
    // dladdr gives the nearest symbol at or below the address; the start must match exactly, or an
    // address inside a function would carry that function's name.
    if (dladdr(function, &info) != 0 && info.dli_sname != nullptr && info.dli_saddr == function)
        return info.dli_sname;
    return "?";
}

std::string trace_hex16(uint16_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", value);
    return text;
}

} // namespace host
