// The chip core through its C interface, wired by C glue as a kernel board module would wire it:
// when its callbacks run and in what order, and the out-of-band accessors no hosted caller can
// reach with a null buffer or a word past REG.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "driver/pmd_access/pmd_wire.h"
#include "model/pmd_chip.h"
#include "tests/model/pmd_chip_c_glue.h"

namespace {

struct wired_chip {
    std::unique_ptr<pmd_chip> chip = std::make_unique<pmd_chip>();
    pmd_c_log log{};

    wired_chip()
    {
        pmd_c_wire(chip.get(), &log);
        pmd_chip_power_on(chip.get());
    }

    // What the callbacks heard since the last call, oldest first.
    std::vector<std::string> heard()
    {
        std::vector<std::string> out;
        for (size_t i = 0; i < log.count && i < PMD_C_LOG_MAX; i++) {
            const pmd_c_heard &h = log.heard[i];
            char line[64];
            if (h.is_frame)
                std::snprintf(line, sizeof line, "%s %u 0x%X %zu", h.is_read ? "read" : "write", unsigned{h.client},
                              static_cast<unsigned>(h.offset), h.len);
            else
                std::snprintf(line, sizeof line, "alarm %d", h.level);
            out.push_back(line);
        }
        if (log.count > PMD_C_LOG_MAX)
            out.push_back("overflow");
        log.count = 0;
        return out;
    }
};

int write_words(pmd_chip *chip, uint32_t offset, size_t words)
{
    std::vector<uint8_t> frame(PMD_FRAME_HEADER_LEN + 4 * words, 0);
    pmd_wire_put_header(frame.data(), 0, offset);
    return pmd_chip_bus_write(chip, PMD_I2C_CLIENT_REG, frame.data(), frame.size());
}

int read_word(pmd_chip *chip, uint32_t offset)
{
    uint8_t header[PMD_FRAME_HEADER_LEN];
    uint8_t answer[4];
    pmd_wire_put_header(header, 1, offset);
    return pmd_chip_bus_read(chip, PMD_I2C_CLIENT_REG, header, answer, sizeof answer);
}

TEST(pmd_chip, CallbacksRunInsideTheCallThatCausedThemInTheOrderThingsHappened)
{
    constexpr uint32_t ack = PMD_ALARM_ACK_ADDR;
    const struct {
        const char *what;
        std::function<void(pmd_chip *)> act;
        std::vector<std::string> heard;
        int alarm_after;
    } steps[] = {
        {"raise", pmd_chip_raise_alarm, {"alarm 1"}, 1},
        {"raise a raised line", pmd_chip_raise_alarm, {}, 1},
        {"write another word", [](pmd_chip *c) { write_words(c, 0x100, 1); }, {"write 0 0x100 4"}, 1},
        {"read the acknowledge word", [ack](pmd_chip *c) { read_word(c, ack); }, {"read 0 0x838 4"}, 1},
        // The frame lands before the chip acts on it, and a frame that covers the word counts.
        {"write from the word before it", [ack](pmd_chip *c) { write_words(c, ack - 4, 2); },
         {"write 0 0x834 8", "alarm 0"}, 0},
        {"acknowledge a low line", [ack](pmd_chip *c) { write_words(c, ack, 1); }, {"write 0 0x838 4"}, 0},
        {"raise again", pmd_chip_raise_alarm, {"alarm 1"}, 1},
        {"enter reset", [](pmd_chip *c) { pmd_chip_set_in_reset(c, 1); }, {"alarm 0"}, 0},
        {"raise in reset", pmd_chip_raise_alarm, {}, 0},
        {"acknowledge in reset", [ack](pmd_chip *c) { write_words(c, ack, 1); }, {}, 0},
        {"leave reset", [](pmd_chip *c) { pmd_chip_set_in_reset(c, 0); }, {}, 0},
        {"raise out of reset", pmd_chip_raise_alarm, {"alarm 1"}, 1},
        // Power-on keeps the wiring, and reports the line it lowers.
        {"power on", pmd_chip_power_on, {"alarm 0"}, 0},
        {"raise after power on", pmd_chip_raise_alarm, {"alarm 1"}, 1},
    };
    wired_chip w;
    EXPECT_EQ(w.heard(), std::vector<std::string>{}) << "power-on of a zeroed chip";
    for (const auto &s : steps) {
        s.act(w.chip.get());
        EXPECT_EQ(w.heard(), s.heard) << s.what;
        EXPECT_EQ(pmd_chip_alarm(w.chip.get()), s.alarm_after) << s.what;
    }
}

// Snapshot of the whole chip, to tell how many of its bytes a call changed.
std::vector<uint8_t> image(const pmd_chip &chip)
{
    const auto *p = reinterpret_cast<const uint8_t *>(&chip);
    return std::vector<uint8_t>(p, p + sizeof chip);
}

size_t bytes_changed(const std::vector<uint8_t> &before, const std::vector<uint8_t> &after)
{
    size_t n = 0;
    for (size_t i = 0; i < before.size(); i++)
        n += before[i] != after[i];
    return n;
}

TEST(pmd_chip, OutOfBandRangesAreTakenWholeOrRefusedAndEmptyOnesNeedNoBuffer)
{
    constexpr uint8_t reg = PMD_I2C_CLIENT_REG;
    constexpr uint8_t iram = PMD_I2C_CLIENT_IRAM;
    constexpr uint8_t dram = PMD_I2C_CLIENT_DRAM;
    constexpr uint8_t no_client = PMD_I2C_CLIENT_COUNT;
    const struct {
        uint8_t client;
        uint32_t offset;
        size_t len;
        int result;
    } cases[] = {
        {iram, 0x10, 4, 0},
        {iram, 0x11, 3, 0}, // out of band, any offset
        {iram, PMD_CHIP_IRAM_SIZE - 4, 4, 0},
        {iram, PMD_CHIP_IRAM_SIZE - 3, 4, -1},
        {dram, PMD_CHIP_DRAM_SIZE - 1, 1, 0},
        {dram, PMD_CHIP_DRAM_SIZE, 1, -1},
        {reg, PMD_CHIP_REG_SIZE - 8, 9, -1},
        {reg, 0, 0, 0},
        {dram, PMD_CHIP_DRAM_SIZE, 0, 0},
        {dram, PMD_CHIP_DRAM_SIZE + 1, 0, -1},
        {no_client, 0, 0, -1},
        {no_client, 0, 4, -1},
    };
    for (const auto &c : cases) {
        const std::string what = "client " + std::to_string(c.client) + " offset " + std::to_string(c.offset) +
                                 " len " + std::to_string(c.len);
        wired_chip w;
        std::vector<uint8_t> pattern(c.len);
        for (size_t i = 0; i < c.len; i++)
            pattern[i] = static_cast<uint8_t>(0xA0 + i);
        // An empty range comes with no buffer at all.
        const uint8_t *bytes = c.len == 0 ? nullptr : pattern.data();

        const auto before = image(*w.chip);
        EXPECT_EQ(pmd_chip_set_memory(w.chip.get(), c.client, c.offset, bytes, c.len), c.result) << what;
        EXPECT_EQ(bytes_changed(before, image(*w.chip)), c.result == 0 ? c.len : 0) << what;

        std::vector<uint8_t> back(c.len, 0);
        uint8_t *out = c.len == 0 ? nullptr : back.data();
        EXPECT_EQ(pmd_chip_memory(w.chip.get(), c.client, c.offset, out, c.len), c.result) << what;
        if (c.result == 0) {
            EXPECT_EQ(back, pattern) << what;
        }
        EXPECT_EQ(w.heard(), std::vector<std::string>{}) << what << ": out of band is not the bus";
    }
}

TEST(pmd_chip, RegisterWordsAreReachedByAnyOfTheirBytesAndNonePastReg)
{
    wired_chip w;
    pmd_chip_set_reg(w.chip.get(), 0x103, 0x11223344);
    EXPECT_EQ(pmd_chip_reg(w.chip.get(), 0x100), 0x11223344u);
    EXPECT_EQ(pmd_chip_reg(w.chip.get(), 0x102), 0x11223344u);

    const auto before = image(*w.chip);
    pmd_chip_set_reg(w.chip.get(), PMD_CHIP_REG_SIZE, 0xFFFFFFFF);
    EXPECT_EQ(bytes_changed(before, image(*w.chip)), 0u);
    EXPECT_EQ(pmd_chip_reg(w.chip.get(), PMD_CHIP_REG_SIZE), 0u);
    pmd_chip_set_reg(w.chip.get(), PMD_CHIP_REG_SIZE - 1, 0x55667788);
    EXPECT_EQ(pmd_chip_reg(w.chip.get(), PMD_CHIP_REG_SIZE - 4), 0x55667788u);
}

} // namespace
