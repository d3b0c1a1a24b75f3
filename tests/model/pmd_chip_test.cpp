// The chip core through its C interface, wired by C glue as a kernel board module would wire it:
// when its callbacks run and in what order, the out-of-band accessors no hosted caller can reach
// with a null buffer or a word past REG, and what its settings make of the reference-clock
// monitor, the PLL and the IRAM read-back, as frames show them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "driver/pmd_access/pmd_wire.h"
#include "model/pmd_chip.h"
#include "model/pmd_register_map.h"
#include "tests/model/pmd_chip_c_glue.h"

namespace {

namespace regs = pmd_map::regs;

struct wired_chip {
    std::unique_ptr<pmd_chip> chip = std::make_unique<pmd_chip>();
    pmd_c_log log{};

    // Settings as a board sets them: once, before power-on.
    explicit wired_chip(pmd_chip_settings settings = {})
    {
        pmd_c_wire(chip.get(), &log);
        chip->settings = settings;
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

// One setting given, the others 0.
pmd_chip_settings settings_with(uint32_t pmd_chip_settings::*setting, uint32_t value)
{
    pmd_chip_settings s{};
    s.*setting = value;
    return s;
}

// A frame that writes bytes to a client's space; the chip must take it.
void bus_write(pmd_chip *chip, uint8_t client, uint32_t offset, const std::vector<uint8_t> &bytes)
{
    std::vector<uint8_t> frame(PMD_FRAME_HEADER_LEN);
    pmd_wire_put_header(frame.data(), 0, offset);
    frame.insert(frame.end(), bytes.begin(), bytes.end());
    EXPECT_EQ(pmd_chip_bus_write(chip, client, frame.data(), frame.size()), static_cast<int>(frame.size()));
}

// The bytes a read frame answers with; the chip must take it.
std::vector<uint8_t> bus_read(pmd_chip *chip, uint8_t client, uint32_t offset, size_t len)
{
    uint8_t header[PMD_FRAME_HEADER_LEN];
    pmd_wire_put_header(header, 1, offset);
    std::vector<uint8_t> answer(len);
    EXPECT_EQ(pmd_chip_bus_read(chip, client, header, answer.data(), len), static_cast<int>(len));
    return answer;
}

void write_reg(pmd_chip *chip, uint32_t offset, uint32_t value)
{
    uint8_t word[4];
    pmd_wire_put_be32(word, value);
    bus_write(chip, PMD_I2C_CLIENT_REG, offset, {word, word + 4});
}

uint32_t read_reg(pmd_chip *chip, uint32_t offset)
{
    return pmd_wire_get_be32(bus_read(chip, PMD_I2C_CLIENT_REG, offset, 4).data());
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

// Each step acts, then the bus reads REF_CLOCK_MONITOR_STATUS; the measurement the chip
// stores over it comes only with an enable that a bus write turns from 0 to 1.
TEST(pmd_chip, RefclkMonitorMeasuresOnlyWhenTheBusTurnsItsEnableOn)
{
    constexpr uint32_t config = regs::CRT_REF_CLOCK_MONITOR_CONFIG;
    constexpr uint32_t status = regs::CRT_REF_CLOCK_MONITOR_STATUS;
    constexpr uint32_t result = 0x5A;
    const struct {
        const char *what;
        std::function<void(pmd_chip *)> act;
        uint32_t status;
    } steps[] = {
        {"power on", [](pmd_chip *) {}, 0},
        {"enable written 0", [](pmd_chip *c) { write_reg(c, config, 0); }, 0},
        {"other bits set, enable 0", [](pmd_chip *c) { write_reg(c, config, 0x7F00); }, 0},
        {"enable 0 to 1", [](pmd_chip *c) { write_reg(c, config, 0x7F01); }, result},
        {"status cleared by the bus", [](pmd_chip *c) { write_reg(c, status, 0); }, 0},
        {"enable rewritten 1", [](pmd_chip *c) { write_reg(c, config, 1); }, 0},
        {"enable 1 to 0", [](pmd_chip *c) { write_reg(c, config, 0); }, 0},
        // The measurement replaces the result field only, and follows a frame that lands on both.
        {"one frame: enable 0 to 1 and status", [](pmd_chip *c) {
             bus_write(c, PMD_I2C_CLIENT_REG, config, {0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0x80});
         },
         0xFFFFFF80 | result},
        {"status cleared again", [](pmd_chip *c) { write_reg(c, status, 0); }, 0},
        {"enable cleared out of band", [](pmd_chip *c) { pmd_chip_set_reg(c, config, 0); }, 0},
        {"enable set out of band", [](pmd_chip *c) { pmd_chip_set_reg(c, config, 1); }, 0},
        {"enable rewritten 1 over it", [](pmd_chip *c) { write_reg(c, config, 1); }, 0},
    };
    wired_chip w(settings_with(&pmd_chip_settings::refclk_result, result));
    for (const auto &s : steps) {
        s.act(w.chip.get());
        EXPECT_EQ(read_reg(w.chip.get(), status), s.status) << s.what;
    }
}

TEST(pmd_chip, RefclkResultKeepsTheFieldsSevenBits)
{
    wired_chip w(settings_with(&pmd_chip_settings::refclk_result, 0x1FF));
    write_reg(w.chip.get(), regs::CRT_REF_CLOCK_MONITOR_CONFIG, 1);
    EXPECT_EQ(read_reg(w.chip.get(), regs::CRT_REF_CLOCK_MONITOR_STATUS), 0x7Fu);
}

uint32_t pll_lock(pmd_chip *chip)
{
    return read_reg(chip, regs::LD_LIA_LD_PLL_STATUS) & 1u;
}

// RESETB set, then polls: each poll's lock bit as the bus reads it.
TEST(pmd_chip, PllLocksAtTheSetPollAfterResetbIsSet)
{
    const struct {
        uint32_t lock_after;
        uint32_t polls;
    } cases[] = {{1, 3}, {2, 4}, {1023, 1025}, {0, 2000}};
    constexpr uint32_t resetb = 1u << 2;
    for (const auto &c : cases) {
        const std::string what = "lock after " + std::to_string(c.lock_after);
        wired_chip w(settings_with(&pmd_chip_settings::pll_lock_after, c.lock_after));
        // Reads before the PLL is released are no polls.
        EXPECT_EQ(pll_lock(w.chip.get()), 0u) << what;
        EXPECT_EQ(pll_lock(w.chip.get()), 0u) << what;
        write_reg(w.chip.get(), regs::LD_LIA_LD_PLL_CONTROL_1, resetb);
        uint32_t first_locked = 0;
        for (uint32_t poll = 1; poll <= c.polls; poll++) {
            const uint32_t lock = pll_lock(w.chip.get());
            if (lock != 0 && first_locked == 0)
                first_locked = poll;
            if (first_locked != 0 && lock == 0) {
                ADD_FAILURE() << what << ": unlocked again at poll " << poll;
                break;
            }
        }
        EXPECT_EQ(first_locked, c.lock_after) << what;
    }
}

TEST(pmd_chip, ClearingResetbUnlocksThePllAndRestartsItsCount)
{
    constexpr uint32_t control = regs::LD_LIA_LD_PLL_CONTROL_1;
    constexpr uint32_t status = regs::LD_LIA_LD_PLL_STATUS;
    constexpr uint32_t resetb = 1u << 2;
    constexpr uint32_t post_resetb = 1u << 3;
    constexpr uint32_t stat_out = 0x0ABC0000; // LD_PLL_STAT_OUT, as stored by the bus
    const struct {
        const char *what;
        std::function<void(pmd_chip *)> act;
        uint32_t status; // the next read's answer
    } steps[] = {
        {"status bits stored, lock bit too", [](pmd_chip *c) { write_reg(c, status, stat_out | 1); }, stat_out},
        {"RESETB set", [](pmd_chip *c) { write_reg(c, control, 0x024B6321 | resetb); }, stat_out},
        {"poll 2", [](pmd_chip *) {}, stat_out | 1},
        {"POST_RESETB set beside RESETB",
         [](pmd_chip *c) { write_reg(c, control, 0x024B6321 | resetb | post_resetb); }, stat_out | 1},
        {"RESETB cleared", [](pmd_chip *c) { write_reg(c, control, 0x024B6321); }, stat_out},
        {"another read", [](pmd_chip *) {}, stat_out},
        {"RESETB set again: poll 1", [](pmd_chip *c) { write_reg(c, control, resetb); }, stat_out},
        {"poll 2 again", [](pmd_chip *) {}, stat_out | 1},
        // The reset pin returns RESETB to 0, and every register with it.
        {"chip reset", [](pmd_chip *c) {
             pmd_chip_set_in_reset(c, 1);
             pmd_chip_set_in_reset(c, 0);
         },
         0},
        {"RESETB set out of band", [](pmd_chip *c) { pmd_chip_set_reg(c, control, resetb); }, 0},
        {"another read", [](pmd_chip *) {}, 0},
        {"RESETB rewritten by the bus: poll 1", [](pmd_chip *c) { write_reg(c, control, resetb); }, 0},
        {"poll 2 after the reset", [](pmd_chip *) {}, 1},
    };
    wired_chip w(settings_with(&pmd_chip_settings::pll_lock_after, 2));
    for (const auto &s : steps) {
        s.act(w.chip.get());
        EXPECT_EQ(read_reg(w.chip.get(), status), s.status) << s.what;
    }
}

// A download's traffic: the chunks written, then read back, with reads between them that are no
// reads of IRAM.
TEST(pmd_chip, OnlyTheKthIramReadIsCorruptedAndOnlyOnTheWire)
{
    std::vector<uint8_t> image(40);
    for (size_t i = 0; i < image.size(); i++)
        image[i] = static_cast<uint8_t>(0x30 + i);
    const struct {
        uint32_t offset;
        size_t len;
    } reads[] = {{0, 16}, {16, 0}, {16, 16}, {32, 8}, {0, 4}};
    // K counts reads of at least one byte: the 0-byte read is none.
    const struct {
        uint32_t k;
        int corrupted; // index into reads, or -1
    } cases[] = {{0, -1}, {1, 0}, {2, 2}, {3, 3}, {4, 4}, {5, -1}};
    for (const auto &c : cases) {
        const std::string what = "K " + std::to_string(c.k);
        wired_chip w(settings_with(&pmd_chip_settings::corrupt_readback, c.k));
        bus_write(w.chip.get(), PMD_I2C_CLIENT_IRAM, 0, image);
        for (size_t i = 0; i < std::size(reads); i++) {
            const auto &r = reads[i];
            // Neither a refused IRAM read nor a read of DRAM counts.
            uint8_t header[PMD_FRAME_HEADER_LEN];
            uint8_t answer[4];
            pmd_wire_put_header(header, 1, 2);
            EXPECT_EQ(pmd_chip_bus_read(w.chip.get(), PMD_I2C_CLIENT_IRAM, header, answer, 4), -1) << what;
            bus_read(w.chip.get(), PMD_I2C_CLIENT_DRAM, 0, 16);

            std::vector<uint8_t> expected(image.begin() + r.offset, image.begin() + r.offset + r.len);
            if (static_cast<int>(i) == c.corrupted)
                expected[0] ^= 1u;
            EXPECT_EQ(bus_read(w.chip.get(), PMD_I2C_CLIENT_IRAM, r.offset, r.len), expected) << what << " read " << i;
        }
        std::vector<uint8_t> kept(image.size());
        EXPECT_EQ(pmd_chip_memory(w.chip.get(), PMD_I2C_CLIENT_IRAM, 0, kept.data(), kept.size()), 0);
        EXPECT_EQ(kept, image) << what << ": the IRAM keeps what was written";
    }
}

// --- the firmware's mailbox ----------------------------------------------------------------------

constexpr uint32_t ingress = PMD_CPU_INGRESS_MAIL_BOX_ADDR;
constexpr uint32_t egress = PMD_CPU_EGRESS_MAIL_BOX_ADDR;

uint32_t mail(unsigned sync, unsigned status, unsigned seq, unsigned id, unsigned value)
{
    return sync << 31 | status << 30 | seq << 24 | id << 16 | value;
}

// An image in IRAM and the CPU's reset bit cleared, as a bring-up leaves the chip.
void start_firmware(pmd_chip *chip)
{
    bus_write(chip, PMD_I2C_CLIENT_IRAM, 0, {0x10, 0x32});
    constexpr auto cpu_rst = pmd_map::field::CRT_DIGITAL_BLOCK_RESET_CONFIG_CFG_CPU_RST;
    write_reg(chip, cpu_rst.addr, read_reg(chip, cpu_rst.addr) & ~cpu_rst.mask);
}

TEST(pmd_chip, MailboxAnswersOnlyWhileTheFirmwareRuns)
{
    wired_chip w;
    pmd_chip *chip = w.chip.get();
    // CPU held in reset, then released over an empty IRAM: nobody answers.
    write_reg(chip, ingress, mail(1, 1, 0, 0, 0));
    EXPECT_EQ(read_reg(chip, egress), 0u);
    constexpr auto cpu_rst = pmd_map::field::CRT_DIGITAL_BLOCK_RESET_CONFIG_CFG_CPU_RST;
    write_reg(chip, cpu_rst.addr, 0);
    write_reg(chip, ingress, mail(1, 1, 0, 0, 0));
    EXPECT_EQ(read_reg(chip, egress), 0u);

    start_firmware(chip);
    // A set of the parameter block, word by word, each answered with its sync, seq and id.
    for (unsigned seq = 0; seq < 8; seq++) {
        write_reg(chip, ingress, mail(1, seq == 0, seq, 128, 0xA000 + seq));
        EXPECT_EQ(read_reg(chip, egress), mail(1, 0, seq, 128, 0)) << seq;
    }
    // The answer stays until the next ingress word.
    EXPECT_EQ(read_reg(chip, egress), mail(1, 0, 7, 128, 0));
    for (unsigned seq = 0; seq < 8; seq++) {
        write_reg(chip, ingress, mail(0, seq == 0, seq, 0, 0));
        EXPECT_EQ(read_reg(chip, egress), mail(0, 0, seq, 0, 0xA000 + seq)) << seq;
    }
    // Past the block, and other get messages, answer 0; the control word is message 129's.
    write_reg(chip, ingress, mail(1, 0, 8, 0, 0));
    EXPECT_EQ(read_reg(chip, egress), mail(1, 0, 8, 0, 0));
    write_reg(chip, ingress, mail(1, 1, 0, 5, 0x7777));
    EXPECT_EQ(read_reg(chip, egress), mail(1, 0, 0, 5, 0));
    write_reg(chip, ingress, mail(1, 1, 0, 129, 0xBEEF));
    EXPECT_EQ(read_reg(chip, egress), mail(1, 0, 0, 129, 0));
    EXPECT_EQ(chip->fw_control, 0xBEEF);
    EXPECT_EQ(chip->fw_params[3], 0xA003);

    // A reset of the chip restarts the firmware from nothing.
    pmd_chip_set_in_reset(chip, 1);
    pmd_chip_set_in_reset(chip, 0);
    EXPECT_EQ(chip->fw_control, 0);
    EXPECT_EQ(chip->fw_params[3], 0);
    EXPECT_EQ(read_reg(chip, egress), 0u);
}

// What the settings make of each answer, read after read.
TEST(pmd_chip, MailboxSettingsDelayAndSpoilAnswers)
{
    struct answer_case {
        const char *what;
        pmd_chip_settings settings;
        std::vector<uint32_t> reads; // of the egress word, after an ingress word of seq 0 and one of seq 1
    };
    const uint32_t before = mail(1, 0, 0, 128, 0);
    auto with = [](auto field, auto value) {
        pmd_chip_settings s{};
        s.*field = value;
        return s;
    };
    pmd_chip_settings error_at_1{};
    error_at_1.mailbox_error_on = 1;
    error_at_1.mailbox_error_word = 1;
    error_at_1.mailbox_error_code = 4;
    pmd_chip_settings stale_and_lag{};
    stale_and_lag.mailbox_stale = 1;
    stale_and_lag.mailbox_seq_lag = 2;
    const answer_case cases[] = {
        {"stale 2", with(&pmd_chip_settings::mailbox_stale, 2u), {before, before, mail(1, 0, 1, 128, 0)}},
        {"seq lag 2", with(&pmd_chip_settings::mailbox_seq_lag, 2u),
         {mail(1, 0, 0, 128, 0), mail(1, 0, 0, 128, 0), mail(1, 0, 1, 128, 0), mail(1, 0, 1, 128, 0)}},
        {"stale 1 then lag 2", stale_and_lag,
         {before, mail(1, 0, 0, 128, 0), mail(1, 0, 0, 128, 0), mail(1, 0, 1, 128, 0)}},
        {"error 4 at word 1", error_at_1, {mail(1, 1, 1, 128, 4), mail(1, 1, 1, 128, 4)}},
        {"silent", with(&pmd_chip_settings::mailbox_silent, uint8_t{1}), {0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        pmd_chip_settings first_answered = c.settings;
        wired_chip w(c.settings);
        pmd_chip *chip = w.chip.get();
        start_firmware(chip);
        // Word 0 answered and shown in full first, with the settings off.
        chip->settings = pmd_chip_settings{};
        write_reg(chip, ingress, mail(1, 1, 0, 128, 0x1111));
        if (!c.settings.mailbox_silent) {
            ASSERT_EQ(read_reg(chip, egress), before);
        }
        chip->settings = first_answered;
        write_reg(chip, ingress, mail(1, 0, 1, 128, 0x2222));
        std::vector<uint32_t> reads;
        for (size_t i = 0; i < c.reads.size(); i++)
            reads.push_back(read_reg(chip, egress));
        EXPECT_EQ(reads, c.reads);
        // A word answered with an error is not taken.
        EXPECT_EQ(chip->fw_params[1], c.settings.mailbox_error_on || c.settings.mailbox_silent ? 0 : 0x2222);
    }
    // Seq 0's previous seq is 63.
    wired_chip w(with(&pmd_chip_settings::mailbox_seq_lag, 1u));
    start_firmware(w.chip.get());
    write_reg(w.chip.get(), ingress, mail(0, 1, 0, 0, 0));
    EXPECT_EQ(read_reg(w.chip.get(), egress), mail(0, 0, 63, 0, 0));
    EXPECT_EQ(read_reg(w.chip.get(), egress), mail(0, 0, 0, 0, 0));
}

} // namespace
