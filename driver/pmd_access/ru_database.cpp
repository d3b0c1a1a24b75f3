/* The register database's records, expanded from ru_map.def, and the map's invariants, checked
 * by the compiler over the records themselves. */
#include "ru_database.h"

#include "pmd_wire.h"

// Computed in 64 bits because a field may be 32 bits wide, and shifting a 32-bit 1 by 32 is
// undefined. Bits 7 to 4 give ((1 << 4) - 1) << 4 = 0xF0; bits 31 to 0 give 0xFFFFFFFF.
#define RU_MASK(msb, lsb) ((uint32_t)((((uint64_t)1 << ((msb) - (lsb) + 1)) - 1) << (lsb)))

extern "C" {

/* Field records. */
#define RU_FIELD(block, reg, field, msb, lsb)                                                      \
    constexpr ru_field_rec block##_##reg##_##field##_FIELD = {#field, RU_MASK(msb, lsb), 0u,       \
                                                               (msb) - (lsb) + 1u, (lsb)};
#include "ru_map_each.h"

/* Field tables. */
#define RU_REG_BEGIN(block, reg, offset, index) constexpr const ru_field_rec *const block##_##reg##_FIELDS[] = {
// The begin macro opens the initialiser, each field adds one address and this closes it. The table
// has no end marker; its length goes into field_count through sizeof in the next pass. The passes
// must keep their order, since each refers to objects defined by the one before.
#define RU_REG_END(block, reg) };
#define RU_FIELD(block, reg, field, msb, lsb) &block##_##reg##_##field##_FIELD,
#include "ru_map_each.h"

/* Register records. */
#define RU_REG_BEGIN(block, reg, offset, index)                                                    \
    constexpr ru_reg_rec block##_##reg##_REG = {                                                   \
        #reg, (offset), (index),                                                                   \
        (uint32_t)(sizeof block##_##reg##_FIELDS / sizeof block##_##reg##_FIELDS[0]),              \
        block##_##reg##_FIELDS};
#include "ru_map_each.h"

/* Register tables. */
#define RU_BLOCK_BEGIN(block, base) constexpr const ru_reg_rec *const block##_REGS[] = {
// Table order is the map's order, which offsets_are_contiguous below holds to ascending offsets.
#define RU_BLOCK_END(block) };
#define RU_REG_BEGIN(block, reg, offset, index) &block##_##reg##_REG,
#include "ru_map_each.h"

/* Block records and the block table. */
#define RU_BLOCK_BEGIN(block, base)                                                                \
    constexpr ru_block_rec block##_BLOCK = {                                                       \
        #block, (base), (uint32_t)(sizeof block##_REGS / sizeof block##_REGS[0]), block##_REGS};
#include "ru_map_each.h"

// The header's earlier extern declarations give these constexpr objects external linkage, so other
// sources can refer to them while the checks below read them at compile time.
#define RU_BLOCK_BEGIN(block, base) &block##_BLOCK,
constexpr const ru_block_rec *const RU_ALL_BLOCKS[] = {
#include "ru_map_each.h"
    NULL,
};

} /* extern "C" */

/* The invariants the rest of the driver relies on, over the records as built. */
namespace {

// Usable in constant expressions, unlike strcmp. The loop stops at the first difference or at the
// end of a, so a prefix does not match: "AB" against "ABC" ends by comparing the terminator with
// 'C'.
constexpr bool same_name(const char *a, const char *b)
{
    while (*a != '\0' && *a == *b) {
        a++;
        b++;
    }
    return *a == *b;
}

// Walks each register down from bit 31, where every field must start just below the previous one.
// With fields 31:16 and 15:0, the first has 16 + 16 - 1 = 31 and leaves 15 expected; the second
// has 0 + 16 - 1 = 15 and leaves -1.
constexpr bool fields_tile_the_word()
{
    for (const ru_block_rec *const *b = RU_ALL_BLOCKS; *b != NULL; b++) {
        for (uint32_t r = 0; r < (*b)->reg_count; r++) {
            const ru_reg_rec *reg = (*b)->regs[r];
            int next_msb = 31; /* most significant field first, no gap, no overlap */
            for (uint32_t f = 0; f < reg->field_count; f++) {
                const ru_field_rec *field = reg->fields[f];
                // Comes first so that the arithmetic and the mask's shifts below work on values in
                // range.
                if (field->width < 1 || field->width > 32 || field->shift > 31)
                    return false;
                if ((int)(field->shift + field->width) - 1 != next_msb)
                    return false;
                if (field->mask != RU_MASK(field->shift + field->width - 1, field->shift) || field->aux != 0)
                    return false;
                next_msb = (int)field->shift - 1;
            }
            // Only a last field that ends at bit 0 leaves -1, which is why next_msb is signed.
            if (next_msb != -1)
                return false;
        }
    }
    return true;
}

constexpr bool offsets_are_contiguous()
{
    for (const ru_block_rec *const *b = RU_ALL_BLOCKS; *b != NULL; b++) {
        for (uint32_t r = 0; r < (*b)->reg_count; r++) {
            if ((*b)->regs[r]->offset != 4 * r)
                return false;
        }
    }
    return true;
}

// No index is out of range or repeated, and the total equals RU_REG_COUNT, so none can be left
// out. The access log indexes ru_reg_rules by this number: a duplicate would make two registers
// share one rule.
constexpr bool indices_are_each_number_once()
{
    bool seen[RU_REG_COUNT] = {};
    uint32_t total = 0;
    for (const ru_block_rec *const *b = RU_ALL_BLOCKS; *b != NULL; b++) {
        for (uint32_t r = 0; r < (*b)->reg_count; r++) {
            const uint32_t index = (*b)->regs[r]->index;
            // The range test must precede seen[index], which would otherwise be read past its end.
            if (index >= RU_REG_COUNT || seen[index])
                return false;
            seen[index] = true;
            total++;
        }
    }
    return total == RU_REG_COUNT;
}

// Compares each name only with those before it, which covers every pair once. Register names need
// to differ only within their block and field names only within their register, so two blocks may
// each have a register of the same name.
constexpr bool names_are_unique_in_their_scope()
{
    for (const ru_block_rec *const *b = RU_ALL_BLOCKS; *b != NULL; b++) {
        for (const ru_block_rec *const *other = RU_ALL_BLOCKS; other != b; other++) {
            if (same_name((*b)->name, (*other)->name))
                return false;
        }
        for (uint32_t r = 0; r < (*b)->reg_count; r++) {
            const ru_reg_rec *reg = (*b)->regs[r];
            for (uint32_t o = 0; o < r; o++) {
                if (same_name(reg->name, (*b)->regs[o]->name))
                    return false;
            }
            for (uint32_t f = 0; f < reg->field_count; f++) {
                for (uint32_t o = 0; o < f; o++) {
                    if (same_name(reg->fields[f]->name, reg->fields[o]->name))
                        return false;
                }
            }
        }
    }
    return true;
}

/* Register addresses go to the transport as 16-bit offsets; none may lose bits there. */
constexpr bool addresses_fit_sixteen_bits()
{
    for (const ru_block_rec *const *b = RU_ALL_BLOCKS; *b != NULL; b++) {
        // The end is exclusive, so a block may reach 0x10000 exactly, with its last register at
        // 0xFFFC. The multiple of 4 matters because pmd_dev_i2c_op refuses any other offset.
        if ((*b)->addr % 4 != 0 || (*b)->addr + 4 * (*b)->reg_count > 0x10000u)
            return false;
    }
    return true;
}

// The upper bound is exclusive: a block at 0x200 with 4 registers covers 0x200 to 0x20F, and 0x210
// is outside.
constexpr bool in_a_block(uint32_t address)
{
    for (const ru_block_rec *const *b = RU_ALL_BLOCKS; *b != NULL; b++) {
        if (address >= (*b)->addr && address < (*b)->addr + 4 * (*b)->reg_count)
            return true;
    }
    return false;
}

// The extra entry is the null that stops every walk over the blocks above.
static_assert(sizeof RU_ALL_BLOCKS / sizeof RU_ALL_BLOCKS[0] == RU_BLOCK_COUNT + 1, "RU_ALL_BLOCKS ends in null");
static_assert(fields_tile_the_word(), "every register's fields cover its 32 bits once, most significant first");
static_assert(offsets_are_contiguous(), "a block's registers are contiguous, 4 bytes apart, from offset 0");
static_assert(indices_are_each_number_once(), "register indices are 0 to RU_REG_COUNT - 1, each once");
static_assert(names_are_unique_in_their_scope(), "names are unique among blocks, registers, fields");
static_assert(addresses_fit_sixteen_bits(), "register addresses are 16-bit REG offsets");
// The mailbox addresses exist twice, as map entries and as wire constants; changing just one of
// them stops the build here.
static_assert(CRT_BLOCK.addr + CRT_CPU_EGRESS_MAIL_BOX_REG.offset == PMD_CPU_EGRESS_MAIL_BOX_ADDR,
              "the egress mailbox is the CRT register the wire names");
static_assert(CRT_BLOCK.addr + CRT_CPU_INGRESS_MAIL_BOX_REG.offset == PMD_CPU_INGRESS_MAIL_BOX_ADDR,
              "the ingress mailbox is the CRT register the wire names");
// That word is reached by number alone, so a register added over its address must fail to compile.
static_assert(!in_a_block(PMD_ALARM_ACK_ADDR), "the alarm acknowledge word lies in no register block");

} // namespace
