// regmap and reg: the register database, and the PMD's registers by name.
#pragma once

#include <cstdint>
#include <string>

#include "command.h"

namespace tools {

struct register_ref;

command_status cmd_regmap(command_context &ctx, const words &w);
// The register line and its field lines, as the driver's register dumps print them.
std::string decoded_register(const register_ref &ref, uint32_t value);
command_status cmd_reg(command_context &ctx, const words &w);
// A register's value read from the PMD, as reg read reads it.
command_status read_register(command_context &ctx, const register_ref &ref, uint32_t *value);

} // namespace tools
