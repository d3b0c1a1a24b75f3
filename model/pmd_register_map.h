// The register map as the chip model and host-side code use it: plain constexpr tables made
// from the same ru_map.def as the driver's records, in a namespace of their own so that they
// never meet the driver module's C symbols. The freestanding chip core includes it too, for a
// kernel as well: the C headers the compiler itself provides, or the kernel's.
#pragma once

#ifdef __KERNEL__
#include <linux/types.h>
#else
#include <stddef.h>
#include <stdint.h>
#endif

namespace pmd_map {

struct reg_desc {
    const char *block;
    const char *name;
    uint32_t addr; // block base + offset: the register's REG offset
    uint32_t index;
};

struct field_desc {
    uint32_t addr; // of its register
    uint32_t mask;
    uint32_t shift;
};

// Each constant is inline: one definition for the whole program, and none of those a file does not
// use is taken for a forgotten one (the kernel's W=1 warns of every unused const variable).
namespace base {
#define RU_BLOCK_BEGIN(block, base) inline constexpr uint32_t block = (base);
#include "driver/pmd_access/ru_map_each.h"
} // namespace base

// Every register in map order: LD_LIA, then CRT, each in address order.
inline constexpr reg_desc registers[] = {
#define RU_REG_BEGIN(block, reg, offset, index) {#block, #reg, base::block + (offset), (index)},
#include "driver/pmd_access/ru_map_each.h"
};
inline constexpr size_t register_count = sizeof registers / sizeof registers[0];

// A register's address by its {block}_{register} name.
namespace regs {
#define RU_REG_BEGIN(block, reg, offset, index) inline constexpr uint32_t block##_##reg = base::block + (offset);
#include "driver/pmd_access/ru_map_each.h"
} // namespace regs

// A field by its {block}_{register}_{field} name.
namespace field {
#define RU_FIELD(block, reg, field, msb, lsb)                                                      \
    inline constexpr field_desc block##_##reg##_##field = {                                        \
        ::pmd_map::regs::block##_##reg,                                                             \
        static_cast<uint32_t>(((uint64_t{1} << ((msb) - (lsb) + 1)) - 1) << (lsb)), (lsb)};
#include "driver/pmd_access/ru_map_each.h"
} // namespace field

} // namespace pmd_map
