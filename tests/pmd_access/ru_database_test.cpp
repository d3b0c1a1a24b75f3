// The register database as the loaded module exports it: the invariants of the whole map over
// its own tables, every record under its scheme name, and rows of the map spelled out.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tests/pmd_access/ru_fixture.h"

namespace {

using ru_database_test = pmd_test::ru_test;

TEST_F(ru_database_test, MapInvariantsHoldOverTheModuleTables)
{
    // The list ends with a null pointer, which is what stops the loop below. LD_LIA at 0x600 comes
    // before CRT at 0x280, so the blocks are in descending order of base address.
    const auto *all = rec<const ru_block_rec *>("RU_ALL_BLOCKS");
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all[0], block("LD_LIA_BLOCK"));
    EXPECT_EQ(all[1], block("CRT_BLOCK"));
    EXPECT_EQ(all[2], nullptr);

    // A set drops duplicates. Size 71, smallest 0 and largest 70 together prove that the indices
    // are exactly 0 to 70, each used once across both blocks.
    std::set<uint32_t> indices;
    uint32_t registers = 0;
    uint32_t fields = 0;
    for (const ru_block_rec *const *b = all; *b != nullptr; b++) {
        for (uint32_t r = 0; r < (*b)->reg_count; r++) {
            const ru_reg_rec *reg = (*b)->regs[r];
            SCOPED_TRACE(std::string((*b)->name) + "." + reg->name);
            // A register's place in the table fixes its offset, without gaps: CPU_STATUS at offset
            // 0x14 has to be entry 5.
            EXPECT_EQ(reg->offset, 4 * r);
            indices.insert(reg->index);
            registers++;
            uint32_t covered = 0;
            for (uint32_t f = 0; f < reg->field_count; f++) {
                const ru_field_rec *fld = reg->fields[f];
                SCOPED_TRACE(fld->name);
                // These limits are fatal because the shifts below depend on them; a width beyond
                // 64 would make the shift undefined, and a width of 0 would give an empty mask.
                ASSERT_GE(fld->width, 1u);
                ASSERT_LE(fld->width + fld->shift, 32u);
                // Computed in 64 bits because a field may be 32 wide, and shifting a 32-bit one by
                // 32 is undefined. Width 8 gives 0xFF, which shifted by 8 is the mask 0xFF00.
                const uint64_t ones = (uint64_t{1} << fld->width) - 1;
                EXPECT_EQ(fld->mask, static_cast<uint32_t>(ones << fld->shift));
                // Tested before the mask is added to covered, otherwise every field would overlap
                // itself.
                EXPECT_EQ(covered & fld->mask, 0u) << "overlaps an earlier field";
                if (f > 0) {
                    EXPECT_GT(reg->fields[f - 1]->shift, fld->shift) << "most significant first";
                }
                covered |= fld->mask;
                fields++;
            }
            // With no overlaps and all 32 bits covered, each bit belongs to exactly one field.
            // Unused bits therefore need a reserved field of their own.
            EXPECT_EQ(covered, 0xFFFFFFFFu);
        }
    }
    // 60 registers in LD_LIA and 11 in CRT. These totals have to be updated when the map gains or
    // loses a row.
    EXPECT_EQ(registers, 71u);
    EXPECT_EQ(fields, 391u);
    ASSERT_EQ(indices.size(), 71u);
    EXPECT_EQ(*indices.begin(), 0u);
    EXPECT_EQ(*indices.rbegin(), 70u);
    EXPECT_EQ((all[0]->reg_count + all[1]->reg_count) * 4, 284u);
}

// The map's rows in their order, as data: walked at run time, so the check is one loop rather
// than hundreds of expanded assertions.
enum class map_row_kind { block_begin, block_end, reg_begin, reg_end, field };
// The kind tells which names are set; those that do not apply to a row are null, as reg and field
// are for a block row.
struct map_row {
    map_row_kind kind;
    const char *block;
    const char *reg;
    const char *field;
};
// The five macros turn each row of the included map into one initializer with a trailing comma,
// and # turns the names into strings. They must be defined before the include. Base, offset, index
// and bit positions are dropped here, as this table serves to check names and order.
constexpr map_row map_rows[] = {
#define RU_BLOCK_BEGIN(block_name, base) {map_row_kind::block_begin, #block_name, nullptr, nullptr},
#define RU_BLOCK_END(block_name) {map_row_kind::block_end, #block_name, nullptr, nullptr},
#define RU_REG_BEGIN(block_name, reg_name, offset, index) {map_row_kind::reg_begin, #block_name, #reg_name, nullptr},
#define RU_REG_END(block_name, reg_name) {map_row_kind::reg_end, #block_name, #reg_name, nullptr},
#define RU_FIELD(block_name, reg_name, field_name, msb, lsb)                                        \
    {map_row_kind::field, #block_name, #reg_name, #field_name},
#include "driver/pmd_access/ru_map_each.h"
};

// Every block, register and field of the map resolves under its {block}_{register}_{field}_FIELD
// kind of name, and that object is the very record its table holds.
TEST_F(ru_database_test, EveryRecordExistsUnderItsSchemeName)
{
    // One expected symbol. record_name is null for the pointer tables, which have no name member
    // to compare.
    struct scheme_name {
        std::string name;
        const void *expected; // the record the tables hold at that place
        const char *record_name;
    };
    std::vector<scheme_name> names;
    // The cursor into the module's tables: current block and register, and the next position in
    // each. It moves in step with the map rows, so a row that is missing or swapped on either side
    // shows up as a wrong record or count.
    const ru_block_rec *blk = nullptr;
    const ru_reg_rec *rg = nullptr;
    uint32_t reg_pos = 0;
    uint32_t field_pos = 0;
    for (const map_row &row : map_rows) {
        const std::string b = row.block;
        switch (row.kind) {
        case map_row_kind::block_begin:
            blk = block((b + "_BLOCK").c_str());
            // Fatal, since the rows that follow read through blk.
            ASSERT_NE(blk, nullptr) << b;
            names.push_back({b + "_REGS", blk->regs, nullptr});
            names.push_back({b + "_BLOCK", blk, row.block});
            reg_pos = 0;
            break;
        case map_row_kind::block_end:
            // Catches a table that is longer than the map. The fatal check at the start of each
            // register catches the opposite case before the table is read past its end; fields are
            // handled the same way.
            EXPECT_EQ(reg_pos, blk->reg_count) << b;
            break;
        case map_row_kind::reg_begin:
            ASSERT_LT(reg_pos, blk->reg_count) << row.reg;
            rg = blk->regs[reg_pos++];
            names.push_back({b + "_" + row.reg + "_REG", rg, row.reg});
            names.push_back({b + "_" + row.reg + "_FIELDS", rg->fields, nullptr});
            field_pos = 0;
            break;
        case map_row_kind::reg_end:
            EXPECT_EQ(field_pos, rg->field_count) << row.reg;
            break;
        case map_row_kind::field:
            ASSERT_LT(field_pos, rg->field_count) << row.field;
            // For the row CRT, CPU_STATUS, STAT_CPU_IDLE_MODE the name is
            // CRT_CPU_STATUS_STAT_CPU_IDLE_MODE_FIELD, paired with the record at the current
            // position.
            names.push_back({b + "_" + row.reg + "_" + row.field + "_FIELD", rg->fields[field_pos++], row.field});
            break;
        }
    }
    // Two names for each of the 2 blocks, two for each of the 71 registers and one for each of the
    // 391 fields: 4 + 142 + 391 = 537. An empty or cut-off map would otherwise pass the loop below
    // unnoticed.
    EXPECT_EQ(names.size(), 2 * 2 + 2 * 71 + 391u);

    for (const auto &n : names) {
        const void *object = host::module_symbol(n.name.c_str());
        EXPECT_EQ(object, n.expected) << n.name;
        // Every record starts with its name.
        if (n.record_name != nullptr && object != nullptr) {
            // Reads the first member through a pointer to a string pointer, whichever of the three
            // record types it is. Moving the name away from the front of any record breaks this.
            EXPECT_STREQ(*static_cast<const char *const *>(object), n.record_name) << n.name;
        }
    }
}

TEST_F(ru_database_test, BlocksAreTheMapsRows)
{
    struct block_row {
        const char *object;
        const char *name;
        uint32_t addr;
        uint32_t reg_count;
        const char *regs;
    };
    // The counts fix where each block ends: 60 registers from 0x600 reach 0x6EC, and 11 from 0x280
    // reach 0x2A8.
    const block_row rows[] = {
        {"LD_LIA_BLOCK", "LD_LIA", 0x600, 60, "LD_LIA_REGS"},
        {"CRT_BLOCK", "CRT", 0x280, 11, "CRT_REGS"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.object);
        const ru_block_rec *b = block(row.object);
        ASSERT_NE(b, nullptr);
        EXPECT_STREQ(b->name, row.name);
        EXPECT_EQ(b->addr, row.addr);
        EXPECT_EQ(b->reg_count, row.reg_count);
        EXPECT_EQ(static_cast<const void *>(b->regs), host::module_symbol(row.regs));
    }
}

TEST_F(ru_database_test, RegistersAreTheMapsRows)
{
    struct reg_row {
        const char *block;
        const char *object;
        uint32_t address;
        uint32_t index;
        uint32_t field_count;
    };
    // The index is independent of the address order: the register at 0x638 has index 0, while the
    // first one of its block, at 0x600, has 38.
    const reg_row rows[] = {
        {"LD_LIA_BLOCK", "LD_LIA_LD_TEST_MUX_CTL_REG", 0x600, 38, 1},
        {"LD_LIA_BLOCK", "LD_LIA_LD_TRIG1_PATT_REG", 0x638, 0, 2},
        {"LD_LIA_BLOCK", "LD_LIA_LD_PLL_CONTROL_1_REG", 0x65C, 43, 11},
        {"LD_LIA_BLOCK", "LD_LIA_LD_PLL_STATUS_REG", 0x668, 54, 4},
        {"LD_LIA_BLOCK", "LD_LIA_LD_CDR_CONFIG_1_REG", 0x684, 44, 22},
        {"LD_LIA_BLOCK", "LD_LIA_LD_CDR_STATUS_2_REG", 0x6A4, 70, 3},
        {"LD_LIA_BLOCK", "LD_LIA_LD_LIA_PARAM_REG", 0x6EC, 17, 1},
        {"CRT_BLOCK", "CRT_SW_RESET_CONFIG_REG", 0x280, 10, 6},
        {"CRT_BLOCK", "CRT_DIGITAL_BLOCK_RESET_CONFIG_REG", 0x288, 15, 8},
        {"CRT_BLOCK", "CRT_CPU_STATUS_REG", 0x294, 12, 3},
        {"CRT_BLOCK", "CRT_CPU_EGRESS_MAIL_BOX_REG", 0x298, 60, 1},
        {"CRT_BLOCK", "CRT_CPU_INGRESS_MAIL_BOX_REG", 0x29C, 24, 1},
        {"CRT_BLOCK", "CRT_CRT_PARAM_REG", 0x2A8, 57, 1},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.object);
        const ru_block_rec *b = block(row.block);
        const ru_reg_rec *r = reg(row.object);
        ASSERT_NE(b, nullptr);
        ASSERT_NE(r, nullptr);
        // Records store the offset within their block, so the full address is a sum, such as 0x280
        // + 0x14 = 0x294.
        EXPECT_EQ(b->addr + r->offset, row.address);
        EXPECT_EQ(r->index, row.index);
        EXPECT_EQ(r->field_count, row.field_count);
    }
}

TEST_F(ru_database_test, FieldsAreTheMapsRows)
{
    struct field_row {
        const char *object;
        const char *name;
        uint32_t mask;
        uint32_t width;
        uint32_t shift;
    };
    // Mask, width and shift describe the same bits and are spelled out separately: 25 ones shifted
    // by 7 are 0xFFFFFF80. The rows include single bits at both ends of the word and a field of
    // all 32 bits.
    const field_row rows[] = {
        {"CRT_DIGITAL_BLOCK_RESET_CONFIG_CFG_CPU_RST_FIELD", "CFG_CPU_RST", 0x2, 1, 1},
        {"CRT_DIGITAL_BLOCK_RESET_CONFIG_reserved0_FIELD", "reserved0", 0xFFFFFF80, 25, 7},
        {"LD_LIA_LD_PLL_CONTROL_1_CFG_LD_PLL_NDIV_INT_FIELD", "CFG_LD_PLL_NDIV_INT", 0xFF00, 8, 8},
        {"LD_LIA_LD_PLL_CONTROL_1_CFG_LD_PLL_KA_FIELD", "CFG_LD_PLL_KA", 0x70000, 3, 16},
        {"LD_LIA_LD_PLL_STATUS_LD_PLL_LOCK_FIELD", "LD_PLL_LOCK", 0x1, 1, 0},
        {"LD_LIA_LD_RX0_DFS_LO_LD_RX0_DFS_LO_FIELD", "LD_RX0_DFS_LO", 0xFFFFFFFF, 32, 0},
        {"CRT_CPU_STATUS_STAT_CPU_IDLE_MODE_FIELD", "STAT_CPU_IDLE_MODE", 0x2, 1, 1},
        {"CRT_ADC_CLOCK_COUNTER_CONFIG_CFG_ADC_CLKCNT_EN_FIELD", "CFG_ADC_CLKCNT_EN", 0x80000000, 1, 31},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.object);
        const ru_field_rec *f = field(row.object);
        ASSERT_NE(f, nullptr);
        EXPECT_STREQ(f->name, row.name);
        EXPECT_EQ(f->mask, row.mask);
        EXPECT_EQ(f->aux, 0u);
        EXPECT_EQ(f->width, row.width);
        EXPECT_EQ(f->shift, row.shift);
    }
}

TEST_F(ru_database_test, ParamAndMailboxRegistersHoldOneWholeWordField)
{
    const char *const rows[][2] = {
        {"LD_LIA_LD_LIA_PARAM_REG", "LD_LIA_LD_LIA_PARAM_reserved_for_eco0_FIELD"},
        {"CRT_CRT_PARAM_REG", "CRT_CRT_PARAM_reserved_for_eco0_FIELD"},
        {"CRT_CPU_EGRESS_MAIL_BOX_REG", "CRT_CPU_EGRESS_MAIL_BOX_CPU_HOST_MAIL_BOX_FIELD"},
        {"CRT_CPU_INGRESS_MAIL_BOX_REG", "CRT_CPU_INGRESS_MAIL_BOX_HOST_CPU_MAIL_BOX_FIELD"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row[0]);
        const ru_reg_rec *r = reg(row[0]);
        const ru_field_rec *f = field(row[1]);
        ASSERT_NE(r, nullptr);
        ASSERT_NE(f, nullptr);
        // Fatal, so that the first entry is not read from an empty table.
        ASSERT_EQ(r->field_count, 1u);
        // The table must point to the exported field object itself, not to an equal copy.
        EXPECT_EQ(r->fields[0], f);
        EXPECT_EQ(f->mask, 0xFFFFFFFFu);
        EXPECT_EQ(f->width, 32u);
        EXPECT_EQ(f->shift, 0u);
    }
}

} // namespace
