// The board trace's file (trace_file.h), shared by every thread that calls into the board.
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <mutex>

#include "board_trace_line.h"
#include "host/board_trace.h"
#include "trace_file.h"

namespace host {
namespace {

// The mutex guards the file; the atomic flag repeats whether it is open, so that board_trace_on
// can answer without the lock.
struct board_trace {
    std::mutex mutex;
    std::atomic<bool> on{false};
    trace_file file;
};

board_trace &bt()
{
    static board_trace t;
    return t;
}

} // namespace

bool board_trace_set(const std::string &path)
{
    auto &t = bt();
    std::lock_guard lock(t.mutex);
    const bool opened = t.file.open(path);
    // Taken from the file itself rather than from the result of open, so the flag matches the
    // file's state after a failure too.
    t.on = t.file.is_open();
    return opened;
}

void board_trace_close()
{
    auto &t = bt();
    std::lock_guard lock(t.mutex);
    t.file.close();
    t.on = false;
}

bool board_trace_ok()
{
    auto &t = bt();
    std::lock_guard lock(t.mutex);
    return t.file.ok();
}

bool board_trace_on()
{
    return bt().on.load();
}

void board_trace_line(const std::string &line)
{
    auto &t = bt();
    std::lock_guard lock(t.mutex);
    t.file.write_line(line);
}

std::string trace_symbol(const void *function)
{
    if (function == nullptr)
        return "null";
    Dl_info info{};
    // dladdr reports the nearest symbol at or below the address, so without the equality test a
    // function with no exported symbol would get its neighbour's name.
    if (dladdr(function, &info) != 0 && info.dli_sname != nullptr && info.dli_saddr == function)
        return info.dli_sname;
    return "?";
}

std::string trace_hex16(uint16_t value)
{
    // Six characters and the terminator take 7 of the 8 bytes.
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", value);
    return text;
}

} // namespace host
