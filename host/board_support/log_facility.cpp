// The board-support log facility (vorn_log.h): an enabled level per log id, the driver's by the
// id its module gives.
#include <array>
#include <atomic>
#include <cstdio>

#include "driver/core/pmd_module.h"
#include "driver/platform/vorn_log.h"
#include "host/kernel_log.h"

namespace host {
namespace {

constexpr uint32_t id_count = 64;

struct facility {
    std::array<std::atomic<int>, id_count> levels;
    std::array<vornLog_record, id_count> records;
    std::array<std::array<char, 16>, id_count> names;

    // Out of line, so that what every log line's check inlines is the guard alone.
    [[gnu::noinline]] facility()
    {
        for (uint32_t id = 0; id < id_count; id++) {
            levels[id] = log_level_debug;
            if (id == PMD_LOG_ID)
                std::snprintf(names[id].data(), names[id].size(), "PMD");
            else
                std::snprintf(names[id].data(), names[id].size(), "LOG%u", id);
            records[id] = {0, names[id].data()};
        }
    }
};

facility &the_facility()
{
    static facility f;
    return f;
}

} // namespace

void log_facility_set_level(uint32_t id, int level)
{
    if (id < id_count)
        the_facility().levels[id] = level;
}

int log_facility_level(uint32_t id)
{
    return id < id_count ? the_facility().levels[id].load() : log_level_off;
}

const char *log_facility_name(uint32_t id)
{
    return id < id_count ? the_facility().records[id].name : "";
}

void log_facility_reset()
{
    for (auto &level : the_facility().levels)
        level = log_level_debug;
}

} // namespace host

extern "C" const struct vornLog_record *vornLog_logIsEnabled(uint32_t id, uint32_t level)
{
    auto &f = host::the_facility();
    if (id >= host::id_count)
        return nullptr;
    const int enabled = f.levels[id].load();
    if (enabled < 0 || level > static_cast<uint32_t>(enabled))
        return nullptr;
    return &f.records[id];
}
