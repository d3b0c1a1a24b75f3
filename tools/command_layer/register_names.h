// Registers and fields as the board's users name them: BLOCK.REGISTER (CRT.CPU_STATUS) or a
// register address (0x294), and REG.FIELD for a field. Names are the register database's,
// matched exactly as the driver matches them; a name that is not there is an error that names
// it and offers the closest names the database has.
#pragma once

#include <string>
#include <vector>

#include "driver_tables.h"

namespace tools {

struct register_ref {
    const ru_block_rec *block = nullptr;
    const ru_reg_rec *reg = nullptr;
    const ru_field_rec *field = nullptr;
    uint32_t address() const { return block->addr + reg->offset; }
};

// Each returns an empty string and fills ref, or the error to show.
std::string find_block(const std::string &text, register_ref *ref);
std::string find_register(const std::string &text, register_ref *ref);
std::string find_field(const std::string &text, register_ref *ref);

// "CRT.CPU_STATUS", "CRT.CPU_STATUS.STAT_CPU_IDLE_MODE".
std::string register_name(const register_ref &ref);

// Up to a few names from candidates closest to text, best first; none when nothing is close.
std::vector<std::string> closest_names(const std::string &text, const std::vector<std::string> &candidates);

} // namespace tools
