// The register access log, driven through ru_log_register as the register reads and writes
// drive it: which rules keep an access, the ring's capacity and wrap, immediate mode, and the
// dump's labels. Most cases use CRT_PARAM, whose single field keeps each dump to two lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <array>
#include <map>
#include <string>

#include "host/kernel_log.h"
#include "tests/pmd_access/ru_fixture.h"

namespace {

// What the dump prints for one entry of CRT_PARAM.
std::string crt_param_entry(const char *label, uint32_t value)
{
    char text[96];
    std::snprintf(text, sizeof text, "%sCRT.CRT_PARAM: 0X%08X\n    reserved_for_eco0[31:0]: 0x%X\n", label,
                  static_cast<unsigned>(value), static_cast<unsigned>(value));
    return text;
}

class ru_log_test : public pmd_test::ru_test {
protected:
    void SetUp() override
    {
        ru_test::SetUp();
        if (HasFatalFailure())
            return;
        host::log_facility_set_level(PMD_LOG_ID, host::log_level_off);
        crt_ = block("CRT_BLOCK");
        crt_param_ = reg("CRT_CRT_PARAM_REG");
        host::log_clear();
    }

    void rule(uint32_t flags, uint32_t op, uint32_t mask, uint32_t value)
    {
        drv.ru_reg_rule_set(crt_, crt_param_, flags, op, mask, value);
    }
    void access(uint32_t value, uint32_t type = RU_LOG_READ) { drv.ru_log_register(type, crt_, crt_param_, value); }

    const ru_block_rec *crt_ = nullptr;
    const ru_reg_rec *crt_param_ = nullptr;
};

TEST_F(ru_log_test, RulesKeepAccessesByTheirMaskedValue)
{
    struct rule_case {
        uint32_t flags;
        uint32_t op;
        uint32_t mask;
        uint32_t value;
        uint32_t reg_value;
        bool kept;
    };
    const rule_case cases[] = {
        {RU_RULE_FLAG_LOG, RU_RULE_OP_EQ, 0x0F, 0x5, 0x15, true},
        {RU_RULE_FLAG_LOG, RU_RULE_OP_EQ, 0x0F, 0x5, 0x16, false},
        {RU_RULE_FLAG_LOG, RU_RULE_OP_NE, 0x0F, 0x5, 0x15, false},
        {RU_RULE_FLAG_LOG, RU_RULE_OP_NE, 0x0F, 0x5, 0x16, true},
        {RU_RULE_FLAG_LOG, RU_RULE_OP_GT, 0xFF, 0x7F, 0x180, true},
        {RU_RULE_FLAG_LOG, RU_RULE_OP_GT, 0xFF, 0x7F, 0x17F, false},
        {RU_RULE_FLAG_LOG, RU_RULE_OP_LT, 0xFF, 0x7F, 0x17E, true},
        {RU_RULE_FLAG_LOG, RU_RULE_OP_LT, 0xFF, 0x7F, 0x17F, false},
        {RU_RULE_FLAG_LOG, RU_RULE_OP_LT, 0xFF, 0x7F, 0x180, false},
        // Unsigned: the top bit makes a value large, not negative.
        {RU_RULE_FLAG_LOG, RU_RULE_OP_GT, 0xFFFFFFFF, 0x7FFFFFFF, 0x80000000, true},
        {RU_RULE_FLAG_LOG, RU_RULE_OP_LT, 0xFFFFFFFF, 0x1, 0x80000000, false},
        // Mask, value and op all 0 keep everything.
        {RU_RULE_FLAG_LOG, RU_RULE_OP_EQ, 0, 0, 0xDEADBEEF, true},
        // Ops beyond LT keep nothing, whatever the value.
        {RU_RULE_FLAG_LOG, 4, 0, 0, 0xDEADBEEF, false},
        {RU_RULE_FLAG_LOG, 4, 0xFF, 0x7F, 0x180, false},
        {RU_RULE_FLAG_LOG, 5, 0xFF, 0x7F, 0x17E, false},
        {RU_RULE_FLAG_LOG, 0xFFFFFFFF, 0xFF, 0x7F, 0x17F, false},
        // Only the flag bit 2 switches a rule on.
        {0, RU_RULE_OP_EQ, 0, 0, 0x1, false},
        {0xFFFFFFFD, RU_RULE_OP_EQ, 0, 0, 0x1, false},
        {0xFFFFFFFF, RU_RULE_OP_EQ, 0, 0, 0x1, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "flags 0x" << c.flags << " op " << c.op << " mask 0x"
                                        << c.mask << " value 0x" << c.value << " register 0x" << c.reg_value);
        host::log_clear();
        rule(c.flags, c.op, c.mask, c.value);
        access(c.reg_value);
        EXPECT_EQ(host::dmesg(), "");
        EXPECT_EQ(drv.ru_log_dump(), c.kept ? 1 : 0);
        // The whole value is kept, not the masked one.
        EXPECT_EQ(host::dmesg(), c.kept ? crt_param_entry("READ ", c.reg_value) : "");
    }
}

TEST_F(ru_log_test, WithEveryRuleOffNothingIsLogged)
{
    EXPECT_EQ(drv.ru_log_dump(), 0);
    const auto *all = rec<const ru_block_rec *>("RU_ALL_BLOCKS");
    for (const ru_block_rec *const *b = all; *b != nullptr; b++) {
        for (uint32_t r = 0; r < (*b)->reg_count; r++) {
            for (uint32_t type : {RU_LOG_READ, RU_LOG_WRITE})
                drv.ru_log_register(type, *b, (*b)->regs[r], 0);
        }
    }
    EXPECT_EQ(drv.ru_log_dump(), 0);
    EXPECT_EQ(host::dmesg(), "");
}

// One slot always stays free, so the ring keeps 65535 entries and the first access has made
// room for the last.
TEST_F(ru_log_test, FullRingDropsItsOldestEntry)
{
    rule(RU_RULE_FLAG_LOG, RU_RULE_OP_EQ, 0, 0);
    for (uint32_t i = 0; i < 65536; i++)
        access(i, RU_LOG_WRITE);
    EXPECT_EQ(host::dmesg(), "");

    EXPECT_EQ(drv.ru_log_dump(), 65535);
    std::string expected;
    for (uint32_t i = 1; i < 65536; i++)
        expected += crt_param_entry("WRITE ", i);
    EXPECT_TRUE(host::dmesg() == expected) << "first entries:\n" << host::dmesg().substr(0, 300);

    host::log_clear();
    EXPECT_EQ(drv.ru_log_dump(), 0);
    access(0xABC);
    EXPECT_EQ(drv.ru_log_dump(), 1);
    EXPECT_EQ(host::dmesg(), crt_param_entry("READ ", 0xABC));
}

TEST_F(ru_log_test, ImmediateModePrintsEachKeptAccessAtOnce)
{
    rule(RU_RULE_FLAG_LOG, RU_RULE_OP_EQ, 0, 0);
    access(1);
    // Switching on prints nothing yet; the next kept access prints what waited with it.
    drv.ru_immediate_log_enable(1);
    EXPECT_EQ(host::dmesg(), "");
    access(2, RU_LOG_WRITE);
    EXPECT_EQ(host::dmesg(), crt_param_entry("READ ", 1) + crt_param_entry("WRITE ", 2));
    EXPECT_EQ(drv.ru_log_dump(), 0);

    // Any non-zero low byte is on.
    host::log_clear();
    drv.ru_immediate_log_enable(0x180);
    access(3);
    EXPECT_EQ(host::dmesg(), crt_param_entry("READ ", 3));
    EXPECT_EQ(drv.ru_log_dump(), 0);

    // Only the low byte is kept: 0x100 switches immediate mode off.
    host::log_clear();
    drv.ru_immediate_log_enable(0x100);
    access(4);
    EXPECT_EQ(host::dmesg(), "");
    EXPECT_EQ(drv.ru_log_dump(), 1);
    EXPECT_EQ(host::dmesg(), crt_param_entry("READ ", 4));
}

TEST_F(ru_log_test, AnyTypeButReadPrintsAsWrite)
{
    rule(RU_RULE_FLAG_LOG, RU_RULE_OP_EQ, 0, 0);
    const uint32_t types[] = {RU_LOG_READ, RU_LOG_WRITE, 0, 3, 0xFFFFFFFF};
    std::string expected;
    for (uint32_t type : types) {
        access(type, type);
        expected += crt_param_entry(type == 1 ? "READ " : "WRITE ", type);
    }
    EXPECT_EQ(drv.ru_log_dump(), 5);
    EXPECT_EQ(host::dmesg(), expected);
}

// The rules table is indexed by each register's index, whatever its place in its block.
TEST_F(ru_log_test, RulesLandAtTheRegistersIndex)
{
    using words = std::array<uint32_t, 4>; // flags, op, mask, value
    const auto *rules = rec<ru_reg_rule>("ru_reg_rules");
    ASSERT_NE(rules, nullptr);
    std::map<uint32_t, words> expected; // by index; every other rule all zero
    const auto expect_rules = [&] {
        for (uint32_t i = 0; i < 71; i++) {
            const words got = {rules[i].flags, rules[i].op, rules[i].mask, rules[i].value};
            EXPECT_EQ(got, expected.count(i) != 0 ? expected[i] : words{}) << "rule " << i;
        }
    };
    expect_rules();

    drv.ru_block_rule_set(crt_, 0xA, RU_RULE_OP_LT, 0xF0, 0x30);
    for (uint32_t i : {10, 14, 15, 2, 23, 12, 60, 24, 36, 66, 57})
        expected[i] = {0xA, RU_RULE_OP_LT, 0xF0, 0x30};
    expect_rules();

    // A rule is overwritten whole; the block argument plays no part.
    drv.ru_reg_rule_set(nullptr, reg("CRT_CPU_STATUS_REG"), 0, 0, 0, 0);
    drv.ru_reg_rule_set(crt_, reg("LD_LIA_LD_TRIG1_PATT_REG"), RU_RULE_FLAG_LOG, RU_RULE_OP_NE, 1, 2);
    drv.ru_reg_rule_set(crt_, reg("LD_LIA_LD_CDR_STATUS_2_REG"), RU_RULE_FLAG_LOG, RU_RULE_OP_GT, 3, 4);
    expected.erase(12);
    expected[0] = {RU_RULE_FLAG_LOG, RU_RULE_OP_NE, 1, 2};
    expected[70] = {RU_RULE_FLAG_LOG, RU_RULE_OP_GT, 3, 4};
    expect_rules();
}

} // namespace
