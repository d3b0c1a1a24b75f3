// A booted driver with the register layer's functions and records taken from the loaded module
// by name, as the board tool reaches them. The driver headers are included for their types
// only: every call goes through the module's own symbols.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "driver/core/pmd_log.h"
#include "driver/pmd_access/ru_access.h"
#include "driver/pmd_access/ru_log.h"
#include "host/board.h"
#include "host/transport.h"
#include "model/pmd_model.h"
#include "tests/support/driver_fixture.h"

namespace pmd_test {

#define PMD_RU_FUNCTIONS(X)                                                                        \
    X(ru_block_name_find)                                                                          \
    X(ru_reg_name_find)                                                                            \
    X(ru_field_name_find)                                                                          \
    X(ru_block_addr_find)                                                                          \
    X(ru_reg_addr_find)                                                                            \
    X(ru_reg_print)                                                                                \
    X(ru_reg_addr_print)                                                                           \
    X(ru_reg_name_print)                                                                           \
    X(ru_field_set)                                                                                \
    X(ru_field_get)                                                                                \
    X(ru_reg_read)                                                                                 \
    X(ru_reg_write)                                                                                \
    X(ru_field_read)                                                                               \
    X(ru_field_write)                                                                              \
    X(ru_reg_rule_set)                                                                             \
    X(ru_block_rule_set)                                                                           \
    X(ru_log_register)                                                                             \
    X(ru_log_dump)                                                                                 \
    X(ru_immediate_log_enable)

// The module's functions under their own names: drv.ru_reg_read(...).
struct ru_module {
#define PMD_RU_MEMBER(name) decltype(&::name) name = nullptr;
    PMD_RU_FUNCTIONS(PMD_RU_MEMBER)
#undef PMD_RU_MEMBER
};

class ru_test : public driver_test {
protected:
    void SetUp() override
    {
        boot();
        if (HasFatalFailure())
            return;
#define PMD_RU_RESOLVE(name) drv.name = symbol<decltype(::name)>(#name);
        PMD_RU_FUNCTIONS(PMD_RU_RESOLVE)
#undef PMD_RU_RESOLVE
    }

    // A record of the database by its object name, e.g. "CRT_CPU_STATUS_REG".
    template <typename T>
    const T *rec(const char *name)
    {
        return symbol<const T>(name);
    }
    const ru_block_rec *block(const char *name) { return rec<ru_block_rec>(name); }
    const ru_reg_rec *reg(const char *name) { return rec<ru_reg_rec>(name); }
    const ru_field_rec *field(const char *name) { return rec<ru_field_rec>(name); }

    pmd_model &pmd() { return host::board_pmd(); }
    // The transport call the fault hooks act on next.
    static uint64_t next_call() { return host::transport_get_stats().calls + 1; }

    ru_module drv;
};

} // namespace pmd_test
