// The names a command's words give a request's client field: the PMD's I2C clients, by the ids of
// pmd_wire.h, and the driver's two files, by pmd_file.h's. The commands read them, and Tab offers
// them (completion.h).
#pragma once

#include <iterator>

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

} // namespace tools
