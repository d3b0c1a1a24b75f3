// The chip model on its own: its register space laid out by the register map, its power-on and
// reset values, its CPU reset and firmware, its settings, and the frames it refuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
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

uint32_t read_word(pmd_model &pmd, uint32_t offset)
{
    std::vector<uint8_t> frame = header(0x01, offset);
    uint8_t answer[4] = {};
    EXPECT_EQ(pmd.bus_read(0, frame.data(), answer, 4), 4);
    return uint32_t{answer[0]} << 24 | uint32_t{answer[1]} << 16 | uint32_t{answer[2]} << 8 | answer[3];
}

std::vector<uint8_t> read_iram(pmd_model &pmd, uint32_t offset, size_t len)
{
    std::vector<uint8_t> frame = header(0x01, offset);
    std::vector<uint8_t> answer(len);
    EXPECT_EQ(pmd.bus_read(pmd_model::client_iram, frame.data(), answer.data(), len), static_cast<int>(len));
    return answer;
}

// Monitor enable turned on, RESETB set, one poll, one IRAM read: a board that passes them all.
struct bring_up {
    uint32_t refclk_status;
    uint32_t pll_status;
    std::vector<uint8_t> iram;
};

bring_up bring_up_on(pmd_model &pmd)
{
    const std::vector<uint8_t> chunk = {1, 2, 3, 4};
    std::vector<uint8_t> frame = header(0x00, 0);
    frame.insert(frame.end(), chunk.begin(), chunk.end());
    EXPECT_EQ(pmd.bus_write(pmd_model::client_iram, frame.data(), frame.size()), 10);
    EXPECT_EQ(write_word(pmd, pmd_map::regs::CRT_REF_CLOCK_MONITOR_CONFIG, 1), 10);
    EXPECT_EQ(write_word(pmd, pmd_map::regs::LD_LIA_LD_PLL_CONTROL_1, 1u << 2), 10);
    return {read_word(pmd, pmd_map::regs::CRT_REF_CLOCK_MONITOR_STATUS), read_word(pmd, pmd_map::regs::LD_LIA_LD_PLL_STATUS),
            read_iram(pmd, 0, 4)};
}

TEST(pmd_model, ANewModelIsABoardThatPassesBringUp)
{
    pmd_model pmd;
    const bring_up b = bring_up_on(pmd);
    EXPECT_EQ(b.refclk_status, 64u);
    EXPECT_EQ(b.pll_status, 1u);
    EXPECT_EQ(b.iram, (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST(pmd_model, SettingsOutlivePowerOnWhichRestartsTheirCounts)
{
    pmd_model pmd;
    pmd.set(&pmd_chip_settings::refclk_result, 9);
    pmd.set(&pmd_chip_settings::pll_lock_after, 2);
    pmd.set(&pmd_chip_settings::corrupt_readback, 1);
    for (int round = 0; round < 2; round++) {
        const bring_up b = bring_up_on(pmd);
        EXPECT_EQ(b.refclk_status, 9u) << round;
        EXPECT_EQ(b.pll_status, 0u) << round;
        EXPECT_EQ(read_word(pmd, pmd_map::regs::LD_LIA_LD_PLL_STATUS), 1u) << round;
        EXPECT_EQ(b.iram, (std::vector<uint8_t>{0, 2, 3, 4})) << round;
        EXPECT_EQ(read_iram(pmd, 0, 4), (std::vector<uint8_t>{1, 2, 3, 4})) << round;
        pmd.power_on();
    }
    EXPECT_THROW(pmd.set(&pmd_chip_settings::refclk_result, 128), std::out_of_range);
}

// Firmware runs once the CPU is released with an image in IRAM, whichever comes first.
TEST(pmd_model, FirmwareRunsWithTheCpuReleasedOverANonEmptyImage)
{
    const struct {
        const char *what;
        std::vector<uint8_t> image; // written to IRAM over the bus, at the offset
        uint32_t offset;
        bool release_first;
        bool runs;
    } cases[] = {
        {"no image", {}, 0, false, false},
        {"an image of zeros", std::vector<uint8_t>(64, 0), 0, false, false},
        {"an image", {0, 0, 0, 1}, 0, false, true},
        {"an image's last byte", {0, 0, 0, 0x80}, pmd_model::iram_size - 4, false, true},
        {"an image after the release", {0xEF, 0xBE, 0xAD, 0xDE}, 0x100, true, true},
    };
    constexpr uint32_t resets = pmd_map::regs::CRT_DIGITAL_BLOCK_RESET_CONFIG;
    constexpr uint32_t cpu_rst = pmd_map::field::CRT_DIGITAL_BLOCK_RESET_CONFIG_CFG_CPU_RST.mask;
    for (const auto &c : cases) {
        pmd_model pmd;
        const auto release = [&] { EXPECT_EQ(write_word(pmd, resets, 0x7F & ~cpu_rst), 10) << c.what; };
        if (c.release_first)
            release();
        EXPECT_FALSE(pmd.firmware_running()) << c.what << ": before the image";
        std::vector<uint8_t> frame = header(0x00, c.offset);
        frame.insert(frame.end(), c.image.begin(), c.image.end());
        EXPECT_EQ(pmd.bus_write(pmd_model::client_iram, frame.data(), frame.size()), static_cast<int>(frame.size()))
            << c.what;
        if (!c.release_first) {
            EXPECT_FALSE(pmd.firmware_running()) << c.what << ": the CPU is held in reset";
            release();
        }
        EXPECT_EQ(pmd.firmware_running(), c.runs) << c.what;
        // Held in reset again, its CPU stops.
        EXPECT_EQ(write_word(pmd, resets, 0x7F), 10) << c.what;
        EXPECT_FALSE(pmd.firmware_running()) << c.what;
    }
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

// The record keeps each frame with its bytes until it is turned off, which empties it; the
// counts of register reads and writes go on either way.
TEST(pmd_model, FrameRecordIsKeptOnlyWhileAsked)
{
    pmd_model pmd;
    ASSERT_EQ(write_word(pmd, 0x100, 0x01020304), 10);
    ASSERT_EQ(pmd.accesses().size(), 1u);
    EXPECT_EQ(pmd.accesses()[0].data, (std::vector<uint8_t>{1, 2, 3, 4}));

    pmd.keep_record(false);
    EXPECT_TRUE(pmd.accesses().empty());
    ASSERT_EQ(write_word(pmd, 0x104, 0x05060708), 10);
    EXPECT_TRUE(pmd.accesses().empty());
    EXPECT_EQ(pmd.reg_writes(0x104), 1u);
    EXPECT_EQ(pmd.reg(0x104), 0x05060708u);

    pmd.keep_record(true);
    ASSERT_EQ(write_word(pmd, 0x108, 0x090A0B0C), 10);
    ASSERT_EQ(pmd.accesses().size(), 1u);
    EXPECT_EQ(pmd.accesses()[0].offset, 0x108u);
}

} // namespace
