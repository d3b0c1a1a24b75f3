// The PLL bring-up at load, against the chip model: the reference clock's threshold, the lock
// poll's limit, what a failed read of LD_PLL_CONTROL_1 skips, and the values the guarded writes
// send. Addresses as the driver's documentation gives them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "host/transport.h"
#include "tests/support/bringup.h"
#include "tests/support/driver_fixture.h"

namespace {

using namespace pmd_test;
using strings = std::vector<std::string>;

long count_starting(const strings &lines, const std::string &prefix)
{
    return std::count_if(lines.begin(), lines.end(), [&](const std::string &l) { return l.rfind(prefix, 0) == 0; });
}

strings writes_of(const strings &lines, const std::string &address)
{
    strings values;
    const std::string prefix = "W 0 0700000" + address;
    for (const auto &l : lines) {
        if (l.rfind(prefix, 0) == 0)
            values.push_back(l.substr(prefix.size(), 8));
    }
    return values;
}

class pll_test : public driver_test {};

// At the edges of what passes: a monitor result of 10, a lock at the last of the 1023 polls.
TEST_F(pll_test, TenPassesAndALockAtTheLastPollPasses)
{
    const struct {
        const char *setting;
        long lock_polls;
    } cases[] = {{"refclk_result=10", 1}, {"pll_lock_after=1023", 1023}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setting);
        start_board(profile({c.setting}));
        ASSERT_TRUE(load().loaded) << log_text();
        const strings bus = trace();
        EXPECT_EQ(count_starting(bus, "R 0 070100000668"), c.lock_polls);
        EXPECT_EQ(writes_of(bus, "0065c"), (strings{"024b0001", "024b0001", "024b6321", "024b6325", "024b632d"}));
        unload();
    }
}

// The working value is never read, so no whole value goes to LD_PLL_CONTROL_1 and RESETB is never
// set; the dividers and the lock poll still run. Answered locked anyway (the PLL may have been
// running), the clock release runs too and the read's failure is the result; left unlocked, the
// poll fails after its 1023 reads and the release is skipped.
TEST_F(pll_test, FailedControlReadSkipsEveryGuardedWriteAndNothingElse)
{
    const struct {
        const char *name;
        bool answered_locked;
        long polls;
        strings clock_source_writes;
        strings reset_writes;
        bool lock_failed_line;
    } cases[] = {
        {"answered locked", true, 1, {"00000001", "00000003"}, {"0000007e", "0000006e", "0000002e"}, false},
        {"left unlocked", false, 1023, {}, {}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        start_board();
        const bool locked = c.answered_locked;
        host::transport_add_hook([locked](const host::i2c_transfer &t, const std::function<int()> &pass_on) {
            const bool to = t.is_read && t.frame_len == 6 && t.frame[4] == 0x06;
            if (to && t.frame[5] == 0x5C)
                return -1;
            const int rc = pass_on();
            if (to && t.frame[5] == 0x68 && locked)
                t.answer[3] |= 1;
            return rc;
        });
        EXPECT_EQ(load().init_result, -1);
        const strings bus = trace();
        EXPECT_EQ(writes_of(bus, "0065c"), strings{});
        EXPECT_EQ(writes_of(bus, "00660"), strings{"0008865a"});
        EXPECT_EQ(writes_of(bus, "00678"), strings{"000004e0"});
        EXPECT_EQ(count_starting(bus, "R 0 070100000668"), c.polls);
        EXPECT_EQ(writes_of(bus, "00284"), c.clock_source_writes);
        EXPECT_EQ(writes_of(bus, "00288"), c.reset_writes);
        // The PLL failed the load: no firmware went down.
        EXPECT_EQ(count_starting(bus, "W 1 "), 0);
        const std::string log = log_text();
        EXPECT_NE(log.find(err("pmd_dev_i2c_op", "Error in read operation to PMD\n")), std::string::npos);
        EXPECT_EQ(log.find(err("ld_pll_init", "PLL lock has failed")) != std::string::npos, c.lock_failed_line);
    }
}

} // namespace
