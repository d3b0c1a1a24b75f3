// The log convention: each line asks the facility for log id 37 at its level and is written as
// one printk only when the facility answers. The same load and operations are run with the
// facility at debug, at error and off; the lines follow the level, nothing else changes.
#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "host/board.h"
#include "host/chrdev.h"
#include "host/file_table.h"
#include "host/clock.h"
#include "host/gpon_stack.h"
#include "host/kernel_log.h"
#include "host/kthread.h"
#include "host/module_loader.h"
#include "host/transport.h"
#include "model/pmd_model.h"
#include "tests/support/bringup.h"
#include "tests/support/driver_fixture.h"

namespace {

using namespace pmd_test;

using i2c_op_fn = int(uint8_t client, uint16_t offset, void *buf, uint16_t len, int is_read);

// A line of the driver's; with no function, message is debug lines already as written.
struct expected_line {
    bool error;
    const char *function;
    std::string message;
};

// Everything the outside sees of a run except the log.
struct run_outcome {
    bool loaded = false;
    int init_result = 0;
    std::vector<long> results; // each operation's result, in order
    std::string read_bytes;
    std::vector<std::string> trace;
    std::vector<std::string> board_calls;
    bool pmd_in_reset = false;
    std::string chrdev_239_owner; // while loaded
    unsigned timers_while_loaded = 0;
    unsigned threads_while_loaded = 0;
    uint64_t gpon_callback_runs = 0;
    int rmmod_result = 0;
    std::vector<std::string> leftovers;
    unsigned timers_after = 0;
    unsigned threads_after = 0;

    bool operator==(const run_outcome &) const = default;
};

std::ostream &operator<<(std::ostream &out, const run_outcome &o)
{
    out << "loaded=" << o.loaded << " init=" << o.init_result << " results=";
    for (long r : o.results)
        out << r << ",";
    out << " read=" << o.read_bytes << " trace=" << o.trace.size() << " calls=";
    for (const auto &c : o.board_calls)
        out << c << ";";
    return out << " reset=" << o.pmd_in_reset << " owner=" << o.chrdev_239_owner
               << " rmmod=" << o.rmmod_result << " leftovers=" << o.leftovers.size();
}

// The lines of a run that the facility lets through at a level, as the log shows them.
std::string lines_at(const std::vector<expected_line> &lines, int level)
{
    std::string text;
    for (const auto &l : lines) {
        const int line_level = l.error ? host::log_level_error : host::log_level_debug;
        if (level == host::log_level_off || line_level > level)
            continue;
        if (l.function == nullptr)
            text += l.message;
        else
            text += l.error ? err(l.function, l.message) : dbg(l.function, l.message);
    }
    return text;
}

// The load's debug lines around set_rstn's: the calibration file made, the interrupt hooked; then
// the PLL, the firmware and the CPU's release.
const expected_line load_start = {false, nullptr, regfile_load_lines(false) + dbg("pmd_int_connect", "\n")};
const expected_line bring_up = {false, nullptr, pll_lines() + download_lines(test_firmware()) + cpu_release_lines()};

// Lines of the operations run on a loaded driver, in order, then those of its unload.
const std::vector<expected_line> operation_lines = {
    {false, "pmd_dev_i2c_op", "read client REG offset 100 in length 4 \n"},
    {false, "pmd_dev_i2c_op", "write client IRAM offset 20 in length 8 \n"},
    {false, "pmd_dev_i2c_op", "read client REG offset 101 in length 4 \n"},
    {true, "check_dword_offset", "Invalid offset. Should be 4 byte aligned \n"},
    {false, "pmd_dev_i2c_op", "write client DRAM offset 0 in length 64001 \n"},
    {false, "pmd_dev_i2c_op", "Transaction bigger then 64k not allowed \n"},
    {false, "pmd_dev_i2c_op", "read client REG offset 104 in length 4 \n"},
    {true, "pmd_dev_i2c_op", "Error in read operation to PMD\n"},
    {false, "pmd_dev_file_ioctl", "pmd_dev IOCtl command unknown \n"},
    {false, "pmd_isr_callback", "\n"},
    {false, "pmd_dev_i2c_op", "write client REG offset 838 in length 4 \n"},
    {false, "pmd_dev_exit", "\n"},
    {true, "pmd_periodic_thread", "kthread_should_stop detected on pmd_dev\n"},
};

// What the load and those operations put on the bus.
const std::vector<std::string> operation_trace = joined(bring_up_frames(test_firmware()), {
    "R 0 070100000100 4 4 11223344",
    "W 1 0700000000200102030405060708 14",
    "R 0 070100000104 4 -1 07010000",
    "W 0 07000000083800000000 10",
});

struct scenario {
    const char *name;
    std::vector<const char *> profile;
    std::vector<expected_line> lines;
};

const std::vector<scenario> scenarios = {
    {"reset line released",
     {},
     joined({load_start, {false, "set_rstn", "rstn gpio set to inactive \n"}, bring_up}, operation_lines)},
    // set_rstn is shorter than the 10-column field: padded at both levels.
    {"no reset line",
     {"reset_gpio=none"},
     joined({load_start, {true, "set_rstn", "Fail to set rstn gpio to inactive \n"}, bring_up}, operation_lines)},
    {"thread creation fails",
     {"thread_create_fails=1"},
     {load_start,
      {false, "set_rstn", "rstn gpio set to inactive \n"},
      bring_up,
      {true, "pmd_thread_init", " Timer thread creation failed \n"},
      {false, "pmd_dev_exit", "\n"}}},
};

class LogConvention : public driver_test {
protected:
    // A board from the profile with the driver's log id at the level; a load, and on a loaded
    // driver a fixed round of transfers, an unknown command, an alarm and the unload.
    run_outcome run(const std::vector<const char *> &assignments, int level)
    {
        start_board(pmd_test::profile(assignments));
        remove_file("/data/pmd_reg");
        host::log_facility_set_level(37, level);
        host::board_pmd().set_reg(0x100, 0x11223344);

        run_outcome o;
        const auto loaded = load();
        o.loaded = loaded.loaded;
        o.init_result = loaded.init_result;
        if (o.loaded) {
            o.chrdev_239_owner = host::chrdev_owner_name(239, 0);
            o.timers_while_loaded = host::clock_pending_timers();
            o.threads_while_loaded = host::kthreads_alive();
            operate(o);
            o.rmmod_result = host::rmmod();
        }
        o.trace = trace();
        o.board_calls = host::board_calls();
        o.pmd_in_reset = host::pmd_in_reset();
        o.leftovers = host::module_leftovers();
        o.timers_after = host::clock_pending_timers();
        o.threads_after = host::kthreads_alive();
        return o;
    }

    void operate(run_outcome &o)
    {
        i2c_op_fn *i2c_op = symbol<i2c_op_fn>("pmd_dev_i2c_op");
        uint8_t word[4] = {};
        uint8_t payload[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        std::vector<uint8_t> big(64001);

        o.results.push_back(i2c_op(0, 0x100, word, 4, 1));
        o.read_bytes = hex({word, word + 4});
        o.results.push_back(i2c_op(1, 0x20, payload, 8, 0));
        o.results.push_back(i2c_op(0, 0x101, word, 4, 1));
        o.results.push_back(i2c_op(2, 0, big.data(), 64001, 0));
        host::transport_fail_call(host::transport_get_stats().calls + 1);
        o.results.push_back(i2c_op(0, 0x104, word, 4, 1));
        host::transport_fail_call(0);

        const int fd = host::chrdev_open(239, 0);
        EXPECT_GE(fd, 0);
        if (fd >= 0) {
            o.results.push_back(host::file_ioctl(fd, 0x20004F14u, 0));
            host::file_close(fd);
        }

        // A PMD still in reset never takes the acknowledge, and its alarm would never end.
        EXPECT_FALSE(host::pmd_in_reset());
        if (!host::pmd_in_reset()) {
            host::board_raise_alarm();
            o.gpon_callback_runs = host::gpon_callback_runs();
        }
    }
};

// Each written line is one printk of its own, with no kernel level prefix.
void expect_one_printk_per_line(const std::string &text)
{
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        // A line ends at the colour reset and the newline after it.
        const size_t end = text.find("\033[0m\n", start);
        ASSERT_NE(end, std::string::npos) << text.substr(start);
        lines.push_back(text.substr(start, end + 5 - start));
        start = end + 5;
    }
    std::vector<std::string> calls;
    for (const auto &c : host::printk_calls()) {
        EXPECT_EQ(c.level, host::default_message_loglevel) << c.text;
        calls.push_back(with_line_numbers_as_n(c.text));
    }
    EXPECT_EQ(calls, lines);
}

TEST_F(LogConvention, LinesFollowTheFacilityLevelAndNothingElseChanges)
{
    for (const auto &s : scenarios) {
        SCOPED_TRACE(s.name);
        const run_outcome at_debug = run(s.profile, host::log_level_debug);
        const std::string debug_text = log_text();
        EXPECT_EQ(debug_text, lines_at(s.lines, host::log_level_debug));
        expect_one_printk_per_line(debug_text);
        if (at_debug.loaded) {
            EXPECT_EQ(at_debug.trace, operation_trace);
            EXPECT_EQ(at_debug.results, (std::vector<long>{0, 0, -1, -1, -1, 0}));
            EXPECT_EQ(at_debug.read_bytes, "11223344");
            EXPECT_EQ(at_debug.gpon_callback_runs, 1u);
        }
        EXPECT_EQ(at_debug.leftovers, std::vector<std::string>{});

        for (int level : {host::log_level_error, host::log_level_off}) {
            SCOPED_TRACE(level);
            const run_outcome outcome = run(s.profile, level);
            EXPECT_EQ(outcome, at_debug);
            EXPECT_EQ(log_text(), lines_at(s.lines, level));
            expect_one_printk_per_line(log_text());
        }
    }
}

// The layout spelled out byte by byte, apart from the builders the other tests use.
TEST_F(LogConvention, LineLayoutIsByteExact)
{
    const char *const cpu_read = "\x1b\\[0;35m\\[DBG PMD\\] pmd_dev_i2c_op: read client REG offset 288 in length 4 \n\x1b\\[0m\n";
    const char *const cpu_write = "\x1b\\[0;35m\\[DBG PMD\\] pmd_dev_i2c_op: write client REG offset 288 in length 4 \n\x1b\\[0m\n";
    struct raw_case {
        std::vector<const char *> profile;
        std::vector<const char *> lines; // regular expressions over the raw log, in order
    };
    const std::vector<raw_case> cases = {
        {{},
         {"\x1b\\[0;35m\\[DBG PMD\\] pmd_int_connect: \n\x1b\\[0m\n",
          "\x1b\\[0;35m\\[DBG PMD\\] set_rstn  : rstn gpio set to inactive \n\x1b\\[0m\n", cpu_read, cpu_write}},
        {{"reset_gpio=none"},
         {"\x1b\\[0;35m\\[DBG PMD\\] pmd_int_connect: \n\x1b\\[0m\n",
          "\x1b\\[0;33;41m\\[ERROR PMD\\] set_rstn  ,[1-9][0-9]*: Fail to set rstn gpio to inactive \n"
          "\x1b\\[0m\n",
          cpu_read, cpu_write}},
        {{"thread_create_fails=1"},
         {"\x1b\\[0;35m\\[DBG PMD\\] pmd_int_connect: \n\x1b\\[0m\n",
          "\x1b\\[0;35m\\[DBG PMD\\] set_rstn  : rstn gpio set to inactive \n\x1b\\[0m\n", cpu_read, cpu_write,
          "\x1b\\[0;33;41m\\[ERROR PMD\\] pmd_thread_init,[1-9][0-9]*:  Timer thread creation failed \n"
          "\x1b\\[0m\n",
          "\x1b\\[0;35m\\[DBG PMD\\] pmd_dev_exit: \n\x1b\\[0m\n"}},
    };
    // Each line is a whole line of the log, in this order, with others between them.
    for (const auto &c : cases) {
        start_board(pmd_test::profile(c.profile));
        load();
        const std::string log = host::dmesg();
        auto from = log.cbegin();
        for (const char *l : c.lines) {
            std::smatch found;
            const bool there = std::regex_search(from, log.cend(), found, std::regex(std::string("(^|\n)") + l));
            EXPECT_TRUE(there) << l;
            if (there)
                from = found[0].second;
        }
    }
}

// An error line carries the source line of its own log statement: two statements, two numbers.
TEST_F(LogConvention, ErrorLinesCarryTheirOwnSourceLine)
{
    boot();
    i2c_op_fn *i2c_op = symbol<i2c_op_fn>("pmd_dev_i2c_op");
    uint8_t word[4] = {};
    host::log_clear();
    ASSERT_EQ(i2c_op(0, 0x2, word, 4, 1), -1);
    host::transport_fail_call(host::transport_get_stats().calls + 1);
    ASSERT_EQ(i2c_op(0, 0x4, word, 4, 1), -1);
    ASSERT_EQ(i2c_op(0, 0x6, word, 4, 0), -1);

    static const std::regex error_line("\x1b\\[0;33;41m\\[ERROR PMD\\] ([a-z0-9_]+) *,([0-9]+): ");
    std::vector<std::pair<std::string, int>> seen;
    const std::string raw = host::dmesg();
    for (std::sregex_iterator it(raw.begin(), raw.end(), error_line), end; it != end; ++it)
        seen.push_back({(*it)[1], std::stoi((*it)[2])});
    ASSERT_EQ(seen.size(), 3u) << raw;
    EXPECT_EQ(seen[0].first, "check_dword_offset");
    EXPECT_EQ(seen[1].first, "pmd_dev_i2c_op");
    EXPECT_EQ(seen[2].first, "check_dword_offset");
    EXPECT_GT(seen[0].second, 0);
    EXPECT_NE(seen[0].second, seen[1].second);
    EXPECT_EQ(seen[0].second, seen[2].second);
}

// The two board-check messages are plain kernel-level-3 printk calls: the facility has no say.
TEST_F(LogConvention, BoardCheckLinesIgnoreTheFacility)
{
    const std::vector<std::pair<const char *, std::string>> cases = {
        {"optics_query_fails=1", "PMD board profile not configured and optics type cannot be determined.\n"},
        {"optics_type=0", "Board not populated with PMD \n"},
    };
    for (const auto &[assignment, line] : cases) {
        for (int level : {host::log_level_debug, host::log_level_off}) {
            SCOPED_TRACE(std::string(assignment) + " level " + std::to_string(level));
            start_board(profile({assignment}));
            host::log_facility_set_level(37, level);
            EXPECT_EQ(load().init_result, -1);
            EXPECT_EQ(host::dmesg(), line);
            const auto calls = host::printk_calls();
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].level, 3);
        }
    }
}

} // namespace
