// The board's view of the driver's tables: the symbols of the module loaded now, so that a
// session that unloads and loads the driver again reads the new module's tables.
#include "tools/command_layer/driver_tables.h"

#include "driver/messaging/hm_message.h"
#include "driver/pmd_access/ru_access.h"
#include "host/module_loader.h"

namespace tools {
namespace {

template <typename T>
T *driver_symbol(const char *name)
{
    return reinterpret_cast<T *>(host::module_symbol(name));
}

} // namespace

const ru_block_rec *const *register_database()
{
    return driver_symbol<const ru_block_rec *const>("RU_ALL_BLOCKS");
}

const ru_block_rec *driver_block_find(const char *name)
{
    auto *find = driver_symbol<decltype(::ru_block_name_find)>("ru_block_name_find");
    return find != nullptr ? find(name) : nullptr;
}

const ru_reg_rec *driver_reg_find(const ru_block_rec *block, const char *name)
{
    auto *find = driver_symbol<decltype(::ru_reg_name_find)>("ru_reg_name_find");
    return find != nullptr ? find(block, name) : nullptr;
}

const ru_field_rec *driver_field_find(const ru_reg_rec *reg, const char *name)
{
    auto *find = driver_symbol<decltype(::ru_field_name_find)>("ru_field_name_find");
    return find != nullptr ? find(reg, name) : nullptr;
}

int driver_reg_addr_find(uint32_t address, const ru_block_rec **block, const ru_reg_rec **reg)
{
    auto *find = driver_symbol<decltype(::ru_reg_addr_find)>("ru_reg_addr_find");
    return find != nullptr ? find(address, block, reg) : -1;
}

unsigned message_words(uint32_t id)
{
    // The driver defines its messages' lengths at the start of each transaction; here they are
    // asked for without one, and defined the same way.
    auto *define = driver_symbol<decltype(::msg_seq_num_define)>("msg_seq_num_define");
    auto *seq_num = driver_symbol<decltype(::get_msg_seq_num)>("get_msg_seq_num");
    if (define == nullptr || seq_num == nullptr)
        return 0;
    define();
    return seq_num(id);
}

} // namespace tools
