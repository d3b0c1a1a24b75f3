// The board trace as a load, an alarm and an unload write it, line by line; a board without the
// data path's system object; a trace file that cannot be written.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "driver/regfile/pmd_file.h"
#include "host/board.h"
#include "host/board_trace.h"
#include "tests/support/bringup.h"
#include "tests/support/driver_fixture.h"

namespace {

using pmd_test::joined;
using strings = std::vector<std::string>;

const strings load_calls = {
    "board_get_gpon_optics_type -> 0 type=2",
    "tolva_system_get -> 0 handle=system",
    "mirex_attrelem_get_as_buf system 0 -1 52 -> 0 word0=0x00000001",
    "mirex_put system -> 0",
    "p_handle_assign_pmd_callback pmd_isr_callback -> 0",
    "board_get_pmd_alarm_irq -> 0 irq=21",
    "ext_irq_connect 21 0 pmd_isr -> 0",
    "board_get_pmd_reset_gpio -> 0 gpio=0x8017",
    "gpio_set_dir 23 1 -> 0",
    "board_set_gpio_state 0x8017 0 -> 0",
};
// The handler forwards to the GPON stack, whose callback runs once the handler has returned.
const strings alarm_calls = {
    "> pmd_isr 21 0",
    "_pmd_gpon_isr_wrapper 21 0 -> 0",
    "< pmd_isr 21 0 -> 1",
    "> pmd_isr_callback",
    "board_get_pmd_alarm_irq -> 0 irq=21",
    "ext_irq_enable 21 1 -> 0",
    "< pmd_isr_callback -> 1",
};
const strings unload_calls = {
    "board_get_pmd_alarm_irq -> 0 irq=21",
    "ext_irq_enable 21 0 -> 0",
};

class BoardTrace : public pmd_test::driver_test {
protected:
    std::string path() const { return dir_ + "/board.trace"; }

    strings lines() const
    {
        strings out;
        std::ifstream in(path());
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }
};

// Each row: the profile, the calls of the load, an alarm's and the unload's.
TEST_F(BoardTrace, RecordsEveryCallBetweenTheDriverAndTheBoard)
{
    struct row {
        std::vector<const char *> assignments;
        strings calls;
    };
    const row rows[] = {
        {{}, joined(joined(load_calls, alarm_calls), unload_calls)},
        // Without a system object the driver takes the board as not running the GPON stack:
        // its handler forwards nothing and nobody turns the line on again.
        {{"datapath_system_object=0"},
         joined(joined(strings{"board_get_gpon_optics_type -> 0 type=2", "tolva_system_get -> -1"},
                       strings(load_calls.begin() + 4, load_calls.end())),
                joined(strings{"> pmd_isr 21 0", "< pmd_isr 21 0 -> 1"}, unload_calls))},
        {{"gpon_board_type=0", "reset_gpio=0x0010", "alarm_irq=7"},
         {"board_get_gpon_optics_type -> 0 type=2", "tolva_system_get -> 0 handle=system",
          "mirex_attrelem_get_as_buf system 0 -1 52 -> 0 word0=0x00000000", "mirex_put system -> 0",
          "p_handle_assign_pmd_callback pmd_isr_callback -> 0", "board_get_pmd_alarm_irq -> 0 irq=7",
          "ext_irq_connect 7 0 pmd_isr -> 0", "board_get_pmd_reset_gpio -> 0 gpio=0x0010", "gpio_set_dir 16 1 -> 0",
          "board_set_gpio_state 0x0010 0 -> 0", "> pmd_isr 7 0", "< pmd_isr 7 0 -> 1",
          "board_get_pmd_alarm_irq -> 0 irq=7", "ext_irq_enable 7 0 -> 0"}},
        {{"alarm_irq=none", "reset_gpio=none"},
         {"board_get_gpon_optics_type -> 0 type=2", "tolva_system_get -> 0 handle=system",
          "mirex_attrelem_get_as_buf system 0 -1 52 -> 0 word0=0x00000001", "mirex_put system -> 0",
          "p_handle_assign_pmd_callback pmd_isr_callback -> 0", "board_get_pmd_alarm_irq -> -1",
          "board_get_pmd_reset_gpio -> -1", "board_get_pmd_alarm_irq -> -1"}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.assignments.empty() ? "defaults" : r.assignments.front());
        start_board(pmd_test::profile(r.assignments));
        ASSERT_TRUE(host::board_trace_set(path()));
        ASSERT_TRUE(load().loaded);
        host::board_raise_alarm();
        unload();
        host::board_trace_close();
        EXPECT_TRUE(host::board_trace_ok());
        EXPECT_EQ(lines(), r.calls);
    }
}

TEST_F(BoardTrace, AFailedWriteIsKept)
{
    start_board();
    EXPECT_FALSE(host::board_trace_set(dir_ + "/absent/board.trace"));
    EXPECT_TRUE(host::board_trace_ok());
    if (std::ofstream("/dev/full").good()) {
        ASSERT_TRUE(host::board_trace_set("/dev/full"));
        ASSERT_TRUE(load().loaded);
        EXPECT_FALSE(host::board_trace_ok());
        host::board_trace_close();
        EXPECT_FALSE(host::board_trace_ok());
    }
    // A new trace starts with no failure.
    EXPECT_TRUE(host::board_trace_set(path()));
    EXPECT_TRUE(host::board_trace_ok());
}

TEST_F(BoardTrace, TheBoardOpensItsTraceAndClosesItWhenItStops)
{
    host::board_options options;
    options.root = root_;
    options.board_trace_path = path();
    ASSERT_EQ(host::board_start({}, options), "");
    write_file(PMD_FW_IMAGE_PATH, pmd_test::test_firmware());
    ASSERT_TRUE(load().loaded);
    host::board_stop();
    EXPECT_EQ(lines(), joined(load_calls, unload_calls));

    options.board_trace_path = dir_ + "/absent/board.trace";
    EXPECT_EQ(host::board_start({}, options), "board: cannot write the board trace " + dir_ + "/absent/board.trace: No such file or directory");
    EXPECT_FALSE(host::board_running());
}

} // namespace
