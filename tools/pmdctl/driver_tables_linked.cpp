// pmdctl's view of the driver's tables: the driver's own register database, lookups and message
// lengths, linked in, the same objects the module is built from.
#include "tools/command_layer/driver_tables.h"

#include "driver/messaging/hm_message.h"
#include "driver/pmd_access/ru_access.h"

namespace tools {

const ru_block_rec *const *register_database()
{
    return RU_ALL_BLOCKS;
}

const ru_block_rec *driver_block_find(const char *name)
{
    return ru_block_name_find(name);
}

const ru_reg_rec *driver_reg_find(const ru_block_rec *block, const char *name)
{
    return ru_reg_name_find(block, name);
}

const ru_field_rec *driver_field_find(const ru_reg_rec *reg, const char *name)
{
    return ru_field_name_find(reg, name);
}

int driver_reg_addr_find(uint32_t address, const ru_block_rec **block, const ru_reg_rec **reg)
{
    return ru_reg_addr_find(address, block, reg);
}

unsigned message_words(uint32_t id)
{
    // The driver defines its messages' lengths at the start of each transaction; here they are
    // asked for without one.
    msg_seq_num_define();
    return get_msg_seq_num(id);
}

} // namespace tools
