/*
 * Keeps the bytes of both user regions in one static object, which user_memory_map() zeroes and
 * hands to the simulated user space region by region. user_memory_read() and user_memory_write()
 * then work on that object directly. Both first ask user_memory_holding() for a single region that
 * holds the whole range, so a range across an end moves no bytes at all.
 */
#include "user_memory.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "host/user_space.h"

namespace pmd_board {
namespace {

struct region_memory {
    std::array<uint8_t, user_buffer.size> buffer{};
    std::array<uint8_t, user_record.size> record{};

    // An address other than the buffer's gets the record, so a third region in user_regions needs
    // a case here.
    uint8_t *of(const user_region &r) { return r.address == user_buffer.address ? buffer.data() : record.data(); }
};

region_memory &memory()
{
    static region_memory m;
    return m;
}

std::string hex(uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

} // namespace

std::string user_memory_map()
{
    memory() = {};
    for (const user_region &r : user_regions) {
        if (!host::user_map_at(r.address, memory().of(r), r.size))
            return std::string("cannot map the user ") + r.name + " at " + hex(r.address) + ": the range is taken";
    }
    return {};
}

const user_region *user_memory_holding(uint64_t address, uint64_t size)
{
    for (const user_region &r : user_regions) {
        // Testing size <= r.size first keeps r.size - size from wrapping. With the 12-byte record,
        // 4 bytes at 0x10002008 fit (8 <= 8) and at 0x10002009 do not.
        if (size != 0 && address >= r.address && size <= r.size && address - r.address <= r.size - size)
            return &r;
    }
    return nullptr;
}

std::vector<uint8_t> user_memory_read(uint32_t address, size_t size)
{
    const user_region *r = user_memory_holding(address, size);
    if (r == nullptr)
        return {};
    const uint8_t *at = memory().of(*r) + (address - r->address);
    return std::vector<uint8_t>(at, at + size);
}

void user_memory_write(uint32_t address, const std::vector<uint8_t> &bytes)
{
    // An empty vector or a range that no region holds is dropped silently.
    if (const user_region *r = user_memory_holding(address, bytes.size()); r != nullptr)
        std::memcpy(memory().of(*r) + (address - r->address), bytes.data(), bytes.size());
}

std::string user_memory_text(const char *conjunction)
{
    std::string text;
    for (const user_region &r : user_regions) {
        text += text.empty() ? "the " : std::string(" ") + conjunction + " the ";
        text += std::string(r.name) + " at " + hex(r.address) + " (" + std::to_string(r.size) + " bytes)";
    }
    return text;
}

} // namespace pmd_board
