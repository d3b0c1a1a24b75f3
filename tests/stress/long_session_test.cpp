// Long sessions: what the board and the host layer hold does not grow with the number of
// requests. The kernel log and the records of what reached the chip, the files and board
// support keep their latest entries only, and everything else is back where it was after each
// request.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "driver/control/pmd_ioctl.h"
#include "driver/platform/board_support.h"
#include "driver/platform/kernel_fs.h"
#include "driver/platform/kernel_log.h"
#include "driver/regfile/pmd_file.h"
#include "driver/pmd_access/pmd_wire.h"
#include "host/alloc.h"
#include "host/board.h"
#include "host/chrdev.h"
#include "host/file_table.h"
#include "host/clock.h"
#include "host/files.h"
#include "host/kernel_log.h"
#include "host/kthread.h"
#include "host/module_loader.h"
#include "host/user_request.h"
#include "host/user_space.h"
#include "model/pmd_model.h"
#include "tests/support/driver_fixture.h"

namespace {

using namespace pmd_test;

#if defined(__mips__)
constexpr int session_rounds = 60; // under qemu-user a round costs many times what it does natively
#else
constexpr int session_rounds = 150;
#endif
constexpr int reload_every = 50;
constexpr uint16_t plain_reg = 0x100;
constexpr uint16_t stored_register = 0x600;

unsigned entries_of(const char *dir)
{
    unsigned n = 0;
    if (DIR *d = opendir(dir)) {
        while (const dirent *e = readdir(d))
            n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

// Everything a request could leave behind, as one line, so that two of them compare exactly.
std::string resources()
{
    char text[512];
    std::snprintf(text, sizeof text,
                  "user mappings %zu, descriptors %u of %u, kernel allocations %llu, kernel files %u, paths %u, "
                  "kernel threads %u, timers %u, process fds %u, process threads %u",
                  host::user_mappings(), host::descriptors_open(), host::descriptor_table_size(),
                  static_cast<unsigned long long>(host::alloc_get_stats().outstanding), host::kfile_open_files(),
                  host::kfile_held_paths(), host::kthreads_alive(), host::clock_pending_timers(),
                  entries_of("/proc/self/fd"), entries_of("/proc/self/task"));
    return text;
}

class long_session_test : public driver_test {
protected:
    // A round of what a board session does: descriptors opened and closed, register, message,
    // file and register-file requests, an alarm, the heartbeat, and now and then a reload.
    void round(int r)
    {
        if (r % reload_every == reload_every - 1) {
            ASSERT_EQ(host::rmmod(), 0);
            ASSERT_TRUE(host::insmod(driver_module_path()).loaded);
        }
        host::device_fd file(host::chrdev_open(PMD_DEV_MAJOR, 0));
        host::device_fd other(host::chrdev_open(PMD_DEV_MAJOR, 255));
        ASSERT_TRUE(file.is_open());
        ASSERT_TRUE(other.is_open());
        std::vector<uint8_t> word = pattern(4, static_cast<unsigned>(r));
        EXPECT_EQ(host::user_request_ioctl(file.get(), PMD_IOCTL_I2C_WRITE, pmd_model::client_reg, plain_reg, word), 0);
        std::vector<uint8_t> back(4, 0);
        EXPECT_EQ(host::user_request_ioctl(other.get(), PMD_IOCTL_I2C_READ, pmd_model::client_reg, plain_reg, back), 0);
        EXPECT_EQ(back, word);
        std::vector<uint8_t> params(2 * PMD_MSG_PARAMS_WORDS, static_cast<uint8_t>(r));
        EXPECT_EQ(host::user_request_ioctl(file.get(), PMD_IOCTL_SET_MSG, 0, PMD_MSG_ID_SET_PARAMS, params), 0);
        std::vector<uint8_t> got(2 * PMD_MSG_PARAMS_WORDS, 0xEE);
        EXPECT_EQ(host::user_request_ioctl(file.get(), PMD_IOCTL_GET_MSG, 0, PMD_MSG_ID_GET_PARAMS, got), 0);
        EXPECT_EQ(got, params);
        uint32_t value = static_cast<uint32_t>(r);
        EXPECT_EQ(host::user_request(0, stored_register, 4, &value, 4).issue(file.get(), PMD_IOCTL_FILE_REG_WRITE), 0);
        std::vector<uint8_t> regfile(284, 0xEE);
        EXPECT_EQ(host::user_request_ioctl(file.get(), PMD_IOCTL_FILE_READ, 0, 0, regfile), 0);
        EXPECT_EQ(regfile[3], static_cast<uint8_t>(r));
        host::board_raise_alarm();
        host::clock_advance_settled(60000);
    }

    void rounds(int from, int to)
    {
        for (int r = from; r < to && !HasFatalFailure(); r++)
            round(r);
    }
};

// The same after N rounds as after 2N: nothing that a request, an open, an alarm, a timer run or
// a reload takes is kept; the log and the records stay within their bounds.
TEST_F(long_session_test, ResourcesAfterNRoundsAreThoseAfter2N)
{
    boot();
    rounds(0, session_rounds);
    const std::string after_n = resources();
    rounds(session_rounds, 2 * session_rounds);
    EXPECT_EQ(resources(), after_n);
    EXPECT_LE(host::log_buffer_bytes(), host::log_buffer_size);
    EXPECT_LE(host::board_pmd().accesses().size(), pmd_model::record_kept);
    EXPECT_LE(host::kfile_calls().size(), host::kfile_calls_kept);
    EXPECT_LE(host::board_calls().size(), host::board_calls_kept);
}

// Past its size the kernel log lets its oldest lines go, whole, and a mark taken before still
// finds the calls written after it.
TEST_F(long_session_test, KernelLogKeepsItsLatestLinesWhole)
{
    start_board();
    host::log_clear();
    const std::string filler(99, 'x'); // with the number and the newline, lines of 110 bytes
    const int lines = static_cast<int>(2 * host::log_buffer_size / 110);
    for (int i = 0; i < lines; i++) {
        printk("%09d ", i); // a line in two calls: the log may not start with its second half
        printk("%s\n", filler.c_str());
    }
    const uint64_t mark = host::printk_call_count();
    printk("<3>last\n");

    EXPECT_EQ(host::printk_call_count(), static_cast<uint64_t>(2 * lines + 1));
    const std::string log = host::dmesg();
    EXPECT_EQ(log.size(), host::log_buffer_bytes());
    EXPECT_LE(log.size(), host::log_buffer_size);
    EXPECT_GT(log.size(), host::log_buffer_size - 110);
    EXPECT_EQ((log.size() - 5) % 110, 0u);
    const int first = lines - static_cast<int>((log.size() - 5) / 110);
    char head[16];
    std::snprintf(head, sizeof head, "%09d ", first);
    EXPECT_EQ(log.substr(0, 10), head);
    EXPECT_EQ(log.substr(log.size() - 5), "last\n");
    const auto since = host::printk_calls_since(mark);
    ASSERT_EQ(since.size(), 1u);
    EXPECT_EQ(since[0].level, 3);
    EXPECT_EQ(since[0].text, "last\n");
    EXPECT_EQ(host::printk_calls_since(0).size(), host::printk_calls().size());
}

// Each record keeps its latest entries: one past its size drops the oldest, and the newest is
// last.
TEST_F(long_session_test, RecordsKeepTheirLatestEntries)
{
    boot(); // the PMD out of reset, so that it takes the frames
    struct record_case {
        const char *name;
        size_t kept;
        std::function<void(size_t)> add;
        std::function<std::vector<std::string>()> entries;
    };
    const std::vector<record_case> cases = {
        {"chip accesses", pmd_model::record_kept,
         [](size_t i) {
             uint8_t frame[PMD_FRAME_HEADER_LEN + 4];
             pmd_wire_put_header(frame, 0, plain_reg);
             pmd_wire_put_be32(frame + PMD_FRAME_HEADER_LEN, static_cast<uint32_t>(i));
             host::board_pmd().bus_write(pmd_model::client_reg, frame, sizeof frame);
         },
         [] {
             std::vector<std::string> out;
             for (const auto &a : host::board_pmd().accesses())
                 out.push_back(hex(a.data));
             return out;
         }},
        {"file calls", host::kfile_calls_kept,
         [](size_t i) { filp_open(("/data/none-" + std::to_string(i)).c_str(), O_RDONLY, 0); },
         [] {
             std::vector<std::string> out;
             for (const auto &c : host::kfile_calls())
                 out.push_back(c.path);
             return out;
         }},
        {"board calls", host::board_calls_kept, [](size_t i) { gpio_set_dir(23, static_cast<int>(i)); },
         [] { return host::board_calls(); }},
    };
    host::board_pmd().clear_record();
    host::kfile_calls_clear();
    host::board_calls_clear();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string first, second, newest;
        for (size_t i = 0; i < c.kept + 1; i++) {
            c.add(i);
            if (i < 2) {
                const auto entries = c.entries();
                ASSERT_EQ(entries.size(), i + 1);
                (i == 0 ? first : second) = entries.back();
            }
        }
        newest = c.entries().back();
        const auto kept = c.entries();
        ASSERT_EQ(kept.size(), c.kept);
        EXPECT_EQ(kept.front(), second);
        EXPECT_NE(kept.front(), first);
        EXPECT_EQ(kept.back(), newest);
    }
}

} // namespace
