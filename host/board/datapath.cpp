// The data-path API's system object and the management framework's attribute access.
#include <atomic>
#include <cstring>
#include <mutex>

#include "driver/platform/datapath.h"
#include "host/datapath.h"

struct tolva_object {
    unsigned char attribute0[52];
};

namespace host {
namespace {

// mutex guards the other members; references counts the gets not yet matched by a put.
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

} // namespace

// Byte i of the attribute gets 0xA0 + i, so byte 4 is 0xA4 and byte 51 is 0xD3; the first four
// bytes are then overwritten by the word.
void datapath_reset(uint32_t attribute_word0)
{
    auto &d = dp();
    std::lock_guard lock(d.mutex);
    // Word 0 in host order, then the rest of the attribute, which the driver does not read.
    for (size_t i = 0; i < sizeof d.system.attribute0; i++)
        d.system.attribute0[i] = static_cast<unsigned char>(0xA0 + i);
    std::memcpy(d.system.attribute0, &attribute_word0, sizeof attribute_word0);
    d.references = 0;
    d.missing = false;
}

int datapath_references()
{
    std::lock_guard lock(dp().mutex);
    return dp().references;
}

// Affects tolva_system_get alone: a handle already taken can still be read and put back.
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
    if (d.missing)
        return -1;
    d.references++;
    *handle = &d.system;
    return 0;
}

extern "C" int mirex_attrelem_get_as_buf(tolva_object *handle, uint32_t attr, int32_t element, void *buf,
                                         uint32_t size)
{
    auto &d = host::dp();
    std::lock_guard lock(d.mutex);
    if (handle != &d.system || attr != 0 || element != -1)
        return -1;
    // A smaller buffer gets the leading bytes and a larger one keeps its tail untouched; both
    // cases return 0.
    std::memcpy(buf, d.system.attribute0, size < sizeof d.system.attribute0 ? size : sizeof d.system.attribute0);
    return 0;
}

extern "C" int mirex_put(tolva_object *handle)
{
    auto &d = host::dp();
    std::lock_guard lock(d.mutex);
    // With the count at 0 a put is refused, so references never goes negative.
    if (handle != &d.system || d.references == 0)
        return -1;
    d.references--;
    return 0;
}
