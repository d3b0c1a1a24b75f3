// The data-path API's system object and the management framework's attribute access.
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "board_trace_line.h"
#include "driver/platform/datapath.h"
#include "host/datapath.h"

// Callers hold only a pointer to this type; its one attribute is a 52-byte buffer.
struct tolva_object {
    unsigned char attribute0[52];
};

namespace host {
namespace {

// The single system object and the count of references handed out on it, all under one mutex.
struct datapath {
    std::mutex mutex;
    tolva_object system{};
    int references = 0;
    bool missing = false;
};

datapath &dp()
{
    static datapath d;
    return d;
}

std::string handle_name(const datapath &d, const tolva_object *handle)
{
    // Compares the address only, so a bad handle can be traced without being dereferenced.
    return handle == &d.system ? "system" : "?";
}

} // namespace

void datapath_reset(uint32_t attribute_word0)
{
    auto &d = dp();
    std::lock_guard lock(d.mutex);
    // Word 0 in host order, then the rest of the attribute, which the driver does not read.
    for (size_t i = 0; i < sizeof d.system.attribute0; i++)
        d.system.attribute0[i] = static_cast<unsigned char>(0xA0 + i);
    // Overwrites the first four pattern bytes; bytes 4 to 51 keep 0xA4 to 0xD3, which makes a read
    // past word 0 recognisable.
    std::memcpy(d.system.attribute0, &attribute_word0, sizeof attribute_word0);
    // Handles obtained before the reset no longer count: a mirex_put on one fails until the next
    // tolva_system_get.
    d.references = 0;
    d.missing = false;
}

int datapath_references()
{
    std::lock_guard lock(dp().mutex);
    return dp().references;
}

void datapath_set_missing(bool missing)
{
    std::lock_guard lock(dp().mutex);
    dp().missing = missing;
}

} // namespace host

extern "C" int tolva_system_get(tolva_object **handle)
{
    auto &d = host::dp();
    std::lock_guard lock(d.mutex);
    // While the object is set missing, the call takes no reference and leaves *handle as it was.
    const int result = d.missing ? -1 : 0;
    if (result == 0) {
        d.references++;
        *handle = &d.system;
    }
    if (host::board_trace_on())
        host::board_trace_line(std::string("tolva_system_get -> ") + std::to_string(result) +
                               (result == 0 ? " handle=system" : ""));
    return result;
}

extern "C" int mirex_attrelem_get_as_buf(tolva_object *handle, uint32_t attr, int32_t element, void *buf,
                                         uint32_t size)
{
    auto &d = host::dp();
    std::lock_guard lock(d.mutex);
    // Only attribute 0 of the system object, with element -1, can be read; anything else fails and
    // leaves buf alone.
    const int result = handle != &d.system || attr != 0 || element != -1 ? -1 : 0;
    // Copies the smaller of the two sizes: a 64-byte buffer gets 52 bytes and keeps its last 12, a
    // 4-byte one gets word 0 alone. The result is 0 either way, not a length.
    if (result == 0)
        std::memcpy(buf, d.system.attribute0, size < sizeof d.system.attribute0 ? size : sizeof d.system.attribute0);
    if (host::board_trace_on()) {
        std::string line = "mirex_attrelem_get_as_buf " + host::handle_name(d, handle) + " " +
                           std::to_string(attr) + " " + std::to_string(element) + " " + std::to_string(size) +
                           " -> " + std::to_string(result);
        // A shorter buffer does not hold the whole word, so reading it back for the trace would
        // run past its end.
        if (result == 0 && size >= sizeof(uint32_t)) {
            uint32_t word0 = 0;
            std::memcpy(&word0, buf, sizeof word0);
            char text[24];
            std::snprintf(text, sizeof text, " word0=0x%08x", static_cast<unsigned>(word0));
            line += text;
        }
        host::board_trace_line(line);
    }
    return result;
}

extern "C" int mirex_put(tolva_object *handle)
{
    auto &d = host::dp();
    std::lock_guard lock(d.mutex);
    // The count cannot go below zero: after one get, the first put returns 0 and the second -1.
    const int result = handle != &d.system || d.references == 0 ? -1 : 0;
    if (result == 0)
        d.references--;
    if (host::board_trace_on())
        host::board_trace_line("mirex_put " + host::handle_name(d, handle) + " -> " + std::to_string(result));
    return result;
}
