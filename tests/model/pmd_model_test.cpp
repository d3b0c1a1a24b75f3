// The chip model on its own: its register space laid out by the register map, its power-on and
// reset values, its CPU reset, and the frames it refuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "model/pmd_model.h"

namespace {

std::vector<uint8_t> header(uint8_t dir, uint32_t offset)
{
    return {0x07, dir, static_cast<uint8_t>(offset >> 24), static_cast<uint8_t>(offset >> 16),
            static_cast<uint8_t>(offset >> 8), static_cast<uint8_t>(offset)};
}

int write_word(pmd_model &pmd, uint32_t offset, uint32_t value)
{
    std::vector<uint8_t> frame = header(0x00, offset);
    for (int shift = 24; shift >= 0; shift -= 8)
        frame.push_back(static_cast<uint8_t>(value >> shift));
    return pmd.bus_write(0, frame.data(), frame.size());
}

TEST(pmd_model, RegistersAreTheMapsAndPowerOnAtTheirResetValues)
{
    pmd_model pmd;
    const struct {
        uint32_t addr;
        const char *block;
        const char *name;
    } named[] = {
        {0x280, "CRT", "SW_RESET_CONFIG"},
        {0x288, "CRT", "DIGITAL_BLOCK_RESET_CONFIG"},
        {0x2A8, "CRT", "CRT_PARAM"},
        {0x600, "LD_LIA", "LD_TEST_MUX_CTL"},
        {0x668, "LD_LIA", "LD_PLL_STATUS"},
        {0x6EC, "LD_LIA", "LD_LIA_PARAM"},
    };
    for (const auto &n : named) {
        const auto *r = pmd_model::register_at(n.addr);
        ASSERT_NE(r, nullptr) << std::hex << n.addr;
        EXPECT_STREQ(r->block, n.block);
        EXPECT_STREQ(r->name, n.name);
    }
    for (uint32_t not_a_register : {0x27Cu, 0x2ACu, 0x5FCu, 0x6F0u, 0x838u, 0x282u})
        EXPECT_EQ(pmd_model::register_at(not_a_register), nullptr) << std::hex << not_a_register;

    // Every digital block, the CPU's among them, powers on held in reset.
    EXPECT_EQ(pmd.reg(0x288), 0x7Fu);
    EXPECT_EQ(pmd.reg(0x294), 0u);
    EXPECT_FALSE(pmd.cpu_running());
}

TEST(pmd_model, CpuRunsOnceItsResetBitIsClearedAndTheChipIsOutOfReset)
{
    pmd_model pmd;
    EXPECT_EQ(write_word(pmd, 0x288, 0x7D), 10);
    EXPECT_TRUE(pmd.cpu_running());
    EXPECT_EQ(write_word(pmd, 0x288, 0x02), 10);
    EXPECT_FALSE(pmd.cpu_running());
    EXPECT_EQ(write_word(pmd, 0x288, 0x00), 10);
    EXPECT_TRUE(pmd.cpu_running());

    // A chip reset brings the registers back to their reset values and stops the CPU.
    pmd.set_reg(0x100, 0x12345678);
    pmd.set_in_reset(true);
    EXPECT_FALSE(pmd.cpu_running());
    EXPECT_EQ(write_word(pmd, 0x288, 0x00), -1);
    pmd.set_in_reset(false);
    EXPECT_EQ(pmd.reg(0x288), 0x7Fu);
    EXPECT_EQ(pmd.reg(0x100), 0u);
    EXPECT_FALSE(pmd.cpu_running());
}

TEST(pmd_model, MalformedFramesAreRefusedAndChangeNothing)
{
    pmd_model pmd;
    const std::vector<std::vector<uint8_t>> bad = {
        {0x07, 0x00, 0x00, 0x00, 0x01},             // shorter than a header
        {0x06, 0x00, 0x00, 0x00, 0x01, 0x00, 1, 2, 3, 4}, // wrong start byte
        {0x07, 0x01, 0x00, 0x00, 0x01, 0x00, 1, 2, 3, 4}, // read direction in a write
        {0x07, 0x00, 0x00, 0x00, 0x01, 0x02, 1, 2, 3, 4}, // unaligned offset
        {0x07, 0x00, 0x00, 0x00, 0x0F, 0xFC, 1, 2, 3, 4, 5}, // past the end of REG
    };
    for (const auto &frame : bad)
        EXPECT_EQ(pmd.bus_write(0, frame.data(), frame.size()), -1);
    const std::vector<uint8_t> good = {0x07, 0x00, 0x00, 0x00, 0x01, 0x00, 1, 2, 3, 4};
    EXPECT_EQ(pmd.bus_write(3, good.data(), good.size()), -1); // no such client
    EXPECT_TRUE(pmd.accesses().empty());
    EXPECT_EQ(pmd.reg(0x100), 0u);

    // An empty write changes nothing either, and is no fault.
    pmd.set_memory(1, 0x10, {});
    EXPECT_EQ(pmd.memory(1, 0x10, 4), (std::vector<uint8_t>{0, 0, 0, 0}));
}

} // namespace
