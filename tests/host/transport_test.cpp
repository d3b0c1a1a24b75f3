// The I2C transport on a board with no driver loaded: frames go through the hooks to the chip in
// the order the hooks were added, a hook can keep a frame from the chip or change what comes
// back, and the trace shows what the caller got.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "driver/platform/board_support.h"
#include "driver/platform/gpon_phy_i2c.h"
#include "host/board.h"
#include "host/ext_irq.h"
#include "host/transport.h"
#include "model/pmd_model.h"
#include "tests/support/driver_fixture.h"

namespace {

using pmd_test::hex;
using strings = std::vector<std::string>;

// A register word with no behaviour in the chip, below both register blocks.
constexpr uint32_t plain_reg = 0x100;

class transport_test : public pmd_test::driver_test {
protected:
    // A board without a reset line: the PMD answers from power on.
    void SetUp() override { start_board(pmd_test::profile({"reset_gpio=none"})); }

    pmd_model &pmd() { return host::board_pmd(); }

    int write_word(uint16_t offset, const std::vector<uint8_t> &word)
    {
        std::vector<uint8_t> frame = {0x07, 0x00, 0x00, 0x00, static_cast<uint8_t>(offset >> 8),
                                      static_cast<uint8_t>(offset)};
        frame.insert(frame.end(), word.begin(), word.end());
        return gponPhy_write(0, frame.data(), static_cast<uint16_t>(frame.size()));
    }

    int read_word(uint16_t offset, std::vector<uint8_t> *answer)
    {
        std::vector<uint8_t> frame = {0x07, 0x01, 0x00, 0x00, static_cast<uint8_t>(offset >> 8),
                                      static_cast<uint8_t>(offset), 0, 0, 0, 0};
        const int rc = gponPhy_read(0, frame.data(), 4);
        answer->assign(frame.begin(), frame.begin() + 4);
        return rc;
    }
};

TEST_F(transport_test, HooksSeeEveryFrameInTheOrderTheyWereAdded)
{
    strings seen;
    auto watcher = [&seen](const char *name) {
        return [&seen, name](const host::i2c_transfer &t, const std::function<int()> &pass_on) {
            seen.push_back(std::string(name) + " " + std::to_string(t.call) + (t.is_read ? " R " : " W ") +
                           hex(std::vector<uint8_t>(t.frame, t.frame + t.frame_len)));
            return pass_on();
        };
    };
    const int outer = host::transport_add_hook(watcher("outer"));
    host::transport_add_hook(watcher("inner"));
    pmd().set_reg(plain_reg, 0xA1B2C3D4);

    std::vector<uint8_t> answer;
    EXPECT_EQ(write_word(plain_reg + 4, {1, 2, 3, 4}), 10);
    EXPECT_EQ(read_word(plain_reg, &answer), 4);
    host::transport_remove_hook(outer);
    EXPECT_EQ(read_word(plain_reg, &answer), 4);

    EXPECT_EQ(seen, (strings{"outer 1 W 07000000010401020304", "inner 1 W 07000000010401020304",
                             "outer 2 R 070100000100", "inner 2 R 070100000100", "inner 3 R 070100000100"}));
    EXPECT_EQ(hex(answer), "a1b2c3d4");
    EXPECT_EQ(pmd().reg(plain_reg + 4), 0x01020304u);
}

// Answered by the hook: the frame never reaches the chip, and the caller gets the hook's count.
TEST_F(transport_test, HookThatAnswersKeepsTheFrameFromTheChip)
{
    host::transport_add_hook([](const host::i2c_transfer &, const std::function<int()> &) { return -1; });
    EXPECT_EQ(write_word(plain_reg, {9, 9, 9, 9}), -1);
    EXPECT_TRUE(pmd().accesses().empty());
    EXPECT_EQ(pmd().reg(plain_reg), 0u);
    EXPECT_EQ(trace(), strings{"W 0 07000000010009090909 -1"});
}

// A corrupting hook changes the bytes that come back; a short count keeps the last byte from
// arriving, so the caller's buffer keeps what it held there.
TEST_F(transport_test, HookCanChangeWhatAReadAnswers)
{
    pmd().set_reg(plain_reg, 0x11223344);
    const int flip = host::transport_add_hook([](const host::i2c_transfer &t, const std::function<int()> &pass_on) {
        const int rc = pass_on();
        t.answer[1] ^= 0x80;
        return rc;
    });
    std::vector<uint8_t> answer;
    EXPECT_EQ(read_word(plain_reg, &answer), 4);
    EXPECT_EQ(hex(answer), "11a23344");
    host::transport_remove_hook(flip);

    host::transport_short_call(host::transport_get_stats().calls + 1);
    EXPECT_EQ(read_word(plain_reg, &answer), 3);
    // The fourth byte is still the header's, which the answer lands over.
    EXPECT_EQ(hex(answer), "11223300");
    EXPECT_EQ(trace(), (strings{"R 0 070100000100 4 4 11a23344", "R 0 070100000100 4 3 11223300"}));
}

// The profile's two faults sit in one slot each: a new call number replaces the old one, and 0
// takes the fault away.
TEST_F(transport_test, FaultSlotsReplaceAndClear)
{
    host::transport_fail_call(1);
    host::transport_fail_call(2);
    EXPECT_EQ(write_word(plain_reg, {1, 1, 1, 1}), 10);
    EXPECT_EQ(write_word(plain_reg, {2, 2, 2, 2}), -1);
    host::transport_fail_call(4);
    host::transport_fail_call(0);
    host::transport_short_call(4);
    EXPECT_EQ(write_word(plain_reg, {3, 3, 3, 3}), 10);
    EXPECT_EQ(write_word(plain_reg, {4, 4, 4, 4}), 9);
    EXPECT_EQ(pmd().reg(plain_reg), 0x04040404u);
}

// A test that listens to the alarm line leaves the board's wiring in place: the interrupt line
// still follows the pin, and every listener hears each change in order.
TEST_F(transport_test, AlarmLineHasAListenerBesideTheBoard)
{
    constexpr int alarm_irq = 21; // the board profile's default
    ASSERT_EQ(ext_irq_connect(alarm_irq, 7, [](int, unsigned long) { return 1; }), 0);
    strings heard;
    const int listener = pmd().add_alarm_listener([&heard](bool up) { heard.push_back(up ? "up" : "down"); });
    pmd().raise_alarm();
    host::board_quiesce();
    EXPECT_EQ(host::irq_deliveries(alarm_irq), 1u);
    EXPECT_EQ(write_word(0x838, {0, 0, 0, 0}), 10);
    pmd().remove_alarm_listener(listener);
    pmd().raise_alarm();
    EXPECT_EQ(heard, (strings{"up", "down"}));
    EXPECT_TRUE(pmd().alarm_asserted());
}

} // namespace
