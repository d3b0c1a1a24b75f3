// The names a command's words give a request's client field: the PMD's I2C clients, by the ids of
// pmd_wire.h, and the driver's two files, by pmd_file.h's. The commands read them, and Tab offers
// them (completion.h). And the requests' own names, as pmd_ioctl.h has them.
#pragma once

#include <iterator>

#include "driver/control/pmd_ioctl.h"
#include "driver/pmd_access/pmd_wire.h"
#include "driver/regfile/pmd_file.h"
#include "user_input/number_text.h"

namespace tools {

// In any case, as the driver's log names them (REG), or a number 0 to 255.
inline constexpr user_input::named_number i2c_client_names[] = {
    {"reg", PMD_I2C_CLIENT_REG}, {"iram", PMD_I2C_CLIENT_IRAM}, {"dram", PMD_I2C_CLIENT_DRAM}};
static_assert(std::size(i2c_client_names) == PMD_I2C_CLIENT_COUNT, "a name for every client of pmd_wire.h");

// Only by name.
inline constexpr user_input::named_number driver_file_names[] = {{"reg", PMD_FILE_CLIENT_REG},
                                                                 {"fw", PMD_FILE_CLIENT_FW}};

// A command number by its name in pmd_ioctl.h ("PMD_IOCTL_I2C_READ"), or null for none of its.
constexpr const char *ioctl_name(unsigned int number)
{
#define PMD_IOCTL_NAMED(name) {#name, name},
    constexpr struct {
        const char *name;
        unsigned int number;
    } names[] = {PMD_IOCTL_EACH(PMD_IOCTL_NAMED)};
#undef PMD_IOCTL_NAMED
    for (const auto &n : names) {
        if (n.number == number)
            return n.name;
    }
    return nullptr;
}

} // namespace tools
