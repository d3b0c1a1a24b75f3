// The driver's own tables as the commands read them: the register database with its lookups by
// name and address, and each message's length. The virtual board reads them from the driver
// module it has loaded (driver_tables_module.cpp); pmdctl has them linked in
// (driver_tables_linked.cpp).
#pragma once

#include <cstdint>

#include "driver/pmd_access/ru_database.h"

namespace tools {

// The block table; null when no driver is in memory.
const ru_block_rec *const *register_database();
// The driver's lookups; null (or -1) when nothing matches or no driver is in memory.
const ru_block_rec *driver_block_find(const char *name);
const ru_reg_rec *driver_reg_find(const ru_block_rec *block, const char *name);
const ru_field_rec *driver_field_find(const ru_reg_rec *reg, const char *name);
int driver_reg_addr_find(uint32_t address, const ru_block_rec **block, const ru_reg_rec **reg);
// How many data words the driver gives the message; 0 when it defines none.
unsigned message_words(uint32_t id);

} // namespace tools
