// Every user copy of every command of laser_dev, failed in turn: stopped by the host after none,
// one or all but one of its bytes, or meeting a range mapped one byte short, not mapped at all or
// outside user space. The result is the count of bytes not copied. A copy in ends the request
// with nothing done: no line, no transfer, no file touched, the calibration image, the message
// state and every user byte as they were. A copy out comes after the command's work, which is
// then the same as a request whose copy succeeds; only the bytes past the fault stay as they were.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/control/pmd_ioctl.h"
#include "host/chrdev.h"
#include "host/file_table.h"
#include "host/files.h"
#include "host/kernel_log.h"
#include "host/transport.h"
#include "host/user_request.h"
#include "host/user_space.h"
#include "model/pmd_model.h"
#include "tests/control/control_fixture.h"
#include "tests/support/driver_fixture.h"

namespace {

using namespace pmd_test;
using bytes = std::vector<uint8_t>;
using strings = std::vector<std::string>;

constexpr uint8_t untouched = 0xEE;
constexpr uint32_t outside_user_space = 0x80000000u;
const std::string reg_file = "/data/pmd_reg";
const std::string fw_file = "/etc/pmd_fw_img.bin";

enum class copy_dir { in, out };

struct user_copy {
    const char *what;
    size_t size;
    copy_dir dir;
};

// arg is a record whose buf is the data buffer, or (no record) the data buffer's own address.
struct command_case {
    const char *name;
    unsigned cmd;
    bool record;
    uint8_t client;
    uint16_t offset;
    uint16_t len;
    bytes input;      // leads the data buffer, the rest of which is `untouched`
    size_t data_size; // larger than what the command moves, so that a byte past it shows
    std::vector<user_copy> copies;
    std::function<void(host::device_fd &)> prepare; // on the booted driver, before the request
};

// How one copy is made to fail: the host stops it after `copied` bytes, or its range is mapped
// for only `copied` bytes, or is not mapped, or lies outside user space.
enum class how { stopped, mapped_short, unmapped, outside };

struct failure {
    how way;
    size_t copied;
};

const char *how_name(how way)
{
    static const char *const names[] = {"stopped by the host", "mapped short", "unmapped", "outside user space"};
    return names[static_cast<int>(way)];
}

// The state a request may change, as a test can see it.
struct snapshot {
    long result = 0;
    std::string log;
    strings bus;
    strings file_calls;
    bytes reg_file_bytes;
    bytes fw_file_bytes;
    bytes image;
    uint8_t sync_bit = 0;
    int msg_state = 0;
    bytes record;
    bytes data;
};

class user_copy_sweep_test : public driver_test {
protected:
    // A fresh driver on a board whose calibration file holds a pattern, so that every stored
    // value and every byte read is one a lost or shifted copy would show.
    void fresh_driver()
    {
        file_.close();
        start_board();
        write_file(reg_file, pattern(284, 0x31));
        const auto result = load();
        ASSERT_TRUE(result.loaded) << result.init_result;
        file_ = host::device_fd(host::chrdev_open(239, 0));
        ASSERT_TRUE(file_.is_open());
    }

    snapshot state_after(long result, const pmd_ioctl_rec &rec, const bytes &data, size_t bus_seen)
    {
        snapshot s;
        s.result = result;
        s.log = log_text();
        const strings all = trace();
        s.bus.assign(all.begin() + static_cast<std::ptrdiff_t>(bus_seen), all.end());
        s.file_calls = host::kfile_call_lines();
        s.reg_file_bytes = read_file(reg_file);
        s.fw_file_bytes = read_file(fw_file);
        const uint8_t *image = *symbol<uint8_t *>("reg_file");
        s.image.assign(image, image + 284);
        s.sync_bit = *symbol<uint8_t>("sync_bit");
        s.msg_state = *symbol<int>("msg_state");
        s.record.resize(sizeof rec);
        std::memcpy(s.record.data(), &rec, sizeof rec);
        s.data = data;
        return s;
    }

    // One request on a fresh driver, with copy `nth` (from 1) failing as asked; for a command
    // that copies nothing, nth is 0 and the failure is that of the next copy and of arg's range.
    // Returns the state before it (result 0) and after it.
    std::pair<snapshot, snapshot> run(const command_case &c, size_t nth, std::optional<failure> fault)
    {
        fresh_driver();
        if (HasFatalFailure())
            return {};
        c.prepare(file_);
        const failure f = fault.value_or(failure{how::stopped, 0});
        const bool record_fails = fault && c.record && nth == 1;
        const bool data_fails = fault && !record_fails;

        bytes data(c.data_size, untouched);
        std::copy(c.input.begin(), c.input.end(), data.begin());
        const auto mapping_for = [&](bool fails, void *buffer, size_t size) -> std::unique_ptr<host::user_mapping> {
            if (fails && (f.way == how::unmapped || f.way == how::outside))
                return nullptr;
            return std::make_unique<host::user_mapping>(buffer, fails && f.way == how::mapped_short ? f.copied : size);
        };
        const auto address_of = [&](const std::unique_ptr<host::user_mapping> &m) {
            return m != nullptr ? m->address() : f.way == how::outside ? outside_user_space : unmapped_address();
        };
        const auto data_mapping = mapping_for(data_fails, data.data(), data.size());
        const auto buf = host::user_address_as<pmd_ioctl_uaddr>(address_of(data_mapping));
        pmd_ioctl_rec rec{c.client, 0, c.offset, c.len, 0, buf};
        const auto rec_mapping = c.record ? mapping_for(record_fails, &rec, sizeof rec) : nullptr;
        const unsigned long arg = c.record ? address_of(rec_mapping) : address_of(data_mapping);

        host::log_clear();
        host::kfile_calls_clear();
        const size_t bus_seen = trace().size();
        const snapshot before = state_after(0, rec, data, bus_seen);
        const uint64_t copies_before = host::user_copy_calls();
        if (fault && f.way == how::stopped)
            host::user_copy_fail_nth(nth != 0 ? nth : 1, f.copied);
        const long result = file_.ioctl(c.cmd, arg);
        host::user_copy_fail_nth(0, 0);
        // A failing copy is the last the request makes.
        EXPECT_EQ(host::user_copy_calls() - copies_before, nth != 0 ? nth : c.copies.size());
        return {before, state_after(result, rec, data, bus_seen)};
    }

    host::device_fd file_;
};

bytes native_words(const std::vector<uint16_t> &words)
{
    bytes b(words.size() * 2);
    std::memcpy(b.data(), words.data(), b.size());
    return b;
}

const auto nothing_first = [](host::device_fd &) {};

TEST_F(user_copy_sweep_test, EveryCopyOfEveryCommandFailedInTurn)
{
    const user_copy rec_in = {"record", sizeof(pmd_ioctl_rec), copy_dir::in};
    const std::vector<command_case> cases = {
        {"rx optical power", PMD_IOCTL_GET_RX_OPTICAL_PWR, false, 0, 0, 0, {}, 8, {{"word", 4, copy_dir::out}},
         nothing_first},
        {"tx optical power", PMD_IOCTL_GET_TX_OPTICAL_PWR, false, 0, 0, 0, {}, 8, {{"word", 4, copy_dir::out}},
         nothing_first},
        {"laser temperature", PMD_IOCTL_GET_LASER_TEMP, false, 0, 0, 0, {}, 8, {{"word", 4, copy_dir::out}},
         nothing_first},
        {"i2c write", PMD_IOCTL_I2C_WRITE, true, 0, plain_reg, 8, pattern(8, 0x41), 12,
         {rec_in, {"data", 8, copy_dir::in}}, nothing_first},
        {"i2c read", PMD_IOCTL_I2C_READ, true, 0, plain_reg, 8, {}, 12, {rec_in, {"data", 8, copy_dir::out}},
         [](host::device_fd &) {
             host::board_pmd().set_reg(plain_reg, 0x11223344);
             host::board_pmd().set_reg(plain_reg + 4, 0x55667788);
         }},
        {"file write", PMD_IOCTL_FILE_WRITE, true, 1, 0, 8, pattern(8, 0x51), 12, {rec_in, {"data", 8, copy_dir::in}},
         nothing_first},
        {"file read", PMD_IOCTL_FILE_READ, true, 0, 0, 16, {}, 20, {rec_in, {"data", 16, copy_dir::out}},
         nothing_first},
        {"register-file store", PMD_IOCTL_FILE_REG_WRITE, true, 0, cpu_status_reg, 0, {0xA1, 0xB2, 0xC3, 0xD4}, 8,
         {rec_in, {"value", 4, copy_dir::in}}, nothing_first},
        {"register-file read", PMD_IOCTL_FILE_REG_READ, true, 0, cpu_status_reg, 0, {}, 8,
         {rec_in, {"value", 4, copy_dir::out}}, nothing_first},
        {"set message", PMD_IOCTL_SET_MSG, true, 0, 128, 16,
         native_words({0x0102, 0x0304, 0x0506, 0x0708, 0x090A, 0x0B0C, 0x0D0E, 0x0F10}), 20,
         {rec_in, {"data", 16, copy_dir::in}}, nothing_first},
        // The firmware's parameters set first, so that the answer is not all zeros.
        {"get message", PMD_IOCTL_GET_MSG, true, 0, 0, 16, {}, 20, {rec_in, {"data", 16, copy_dir::out}},
         [](host::device_fd &fd) {
             bytes words = native_words({0xA0A1, 0xB0B1, 0xC0C1, 0xD0D1, 0xE0E1, 0xF0F1, 0x1011, 0x2021});
             ASSERT_EQ(host::user_request(0, 128, words).issue(fd.get(), PMD_IOCTL_SET_MSG), 0);
         }},
        // Commands that copy nothing: a copy fault finds no copy, and arg may be anything.
        {"no-op 0", PMD_IOCTL_NOP_0, false, 0, 0, 0, {}, 8, {}, nothing_first},
        {"no-op 1", PMD_IOCTL_NOP_1, false, 0, 0, 0, {}, 8, {}, nothing_first},
        {"no-op 2", PMD_IOCTL_NOP_2, false, 0, 0, 0, {}, 8, {}, nothing_first},
        {"no-op 9", PMD_IOCTL_NOP_9, false, 0, 0, 0, {}, 8, {}, nothing_first},
        {"no-op 10", PMD_IOCTL_NOP_10, false, 0, 0, 0, {}, 8, {}, nothing_first},
        {"tx power init", PMD_IOCTL_INIT_TX_POWER, false, 0, 0, 0, {}, 8, {}, nothing_first},
        {"rx power init", PMD_IOCTL_INIT_RX_POWER, false, 0, 0, 0, {}, 8, {}, nothing_first},
        {"init params", PMD_IOCTL_GET_INIT_PARAMS, false, 0, 0, 0, {}, 8, {}, nothing_first},
        {"firmware download", PMD_IOCTL_SW_DOWNLOAD, false, 0, 0, 0, {}, 8, {}, nothing_first},
        {"unknown command", 0x40024F07, false, 0, 0, 0, {}, 8, {}, nothing_first},
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The request with every copy made: it succeeds and shows what the command does.
        const auto [before, done] = run(c, 0, std::nullopt);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(done.result, 0);
        // What the command does shows, so that a failing request that did any of it would show too.
        if (!c.copies.empty() && c.copies.back().dir == copy_dir::in) {
            EXPECT_NE(done.log, before.log);
        } else if (!c.copies.empty()) {
            EXPECT_NE(done.data, before.data);
        }
        if (c.copies.empty()) {
            // A fault set for the next copy stays unused, wherever arg points.
            for (how way : {how::stopped, how::unmapped, how::outside}) {
                SCOPED_TRACE(how_name(way));
                const auto [start, after] = run(c, 0, failure{way, 0});
                EXPECT_EQ(after.result, 0);
                EXPECT_EQ(after.log, done.log);
                EXPECT_EQ(after.bus, done.bus);
                EXPECT_EQ(after.data, start.data);
            }
            continue;
        }
        for (size_t nth = 1; nth <= c.copies.size(); nth++) {
            const user_copy &copy = c.copies[nth - 1];
            const std::vector<failure> failures = {{how::stopped, 0},         {how::stopped, 1},
                                                   {how::stopped, copy.size - 1}, {how::mapped_short, copy.size - 1},
                                                   {how::unmapped, 0},        {how::outside, 0}};
            for (const failure &f : failures) {
                SCOPED_TRACE(std::string(copy.what) + " copy " + how_name(f.way) + " after " +
                             std::to_string(f.copied) + " bytes");
                const auto [start, after] = run(c, nth, f);
                ASSERT_FALSE(HasFatalFailure());
                EXPECT_EQ(after.result, static_cast<long>(copy.size - f.copied));
                // The record is the caller's, and the driver never writes it.
                EXPECT_EQ(after.record, start.record);
                // In: nothing happened. Out: all of the command happened.
                const snapshot &expected = copy.dir == copy_dir::in ? start : done;
                EXPECT_EQ(after.log, expected.log);
                EXPECT_EQ(after.bus, expected.bus);
                EXPECT_EQ(after.file_calls, expected.file_calls);
                EXPECT_EQ(after.reg_file_bytes, expected.reg_file_bytes);
                EXPECT_EQ(after.fw_file_bytes, expected.fw_file_bytes);
                EXPECT_EQ(after.image, expected.image);
                EXPECT_EQ(after.sync_bit, expected.sync_bit);
                EXPECT_EQ(after.msg_state, expected.msg_state);
                bytes data = start.data;
                if (copy.dir == copy_dir::out)
                    std::copy_n(done.data.begin(), f.copied, data.begin());
                EXPECT_EQ(after.data, data);
            }
        }
    }
}

} // namespace
