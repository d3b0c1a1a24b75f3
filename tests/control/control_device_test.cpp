// laser_dev as a user program meets it: opened through the character-device table, ioctls with
// records and buffers in the simulated user address space, and what the bus, the chip, the log
// and the user's bytes show afterwards.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "driver/control/pmd_ioctl.h"
#include "driver/platform/kernel_errno.h"
#include "driver/platform/kernel_sync.h"
#include "host/board.h"
#include "host/chrdev.h"
#include "host/file_table.h"
#include "host/kernel_log.h"
#include "host/module_loader.h"
#include "host/mutex.h"
#include "host/transport.h"
#include "host/user_space.h"
#include "model/pmd_model.h"
#include "tests/control/control_fixture.h"

namespace {

using namespace pmd_test;

// The whole 32-bit value selects a command. The argument is a valid I2C read record, so a
// number taken for a command would show on the bus or in the user's bytes.
TEST_F(control_device_test, UnknownNumberLogsOneLineAndChangesNothing)
{
    const uint32_t numbers[] = {
        0x40024F07, // number 7 with the getters' direction and size; only 0xC0064F07 is a command
        0x800C4F0C, // I2C_READ with the write direction
        0xC00C4F0C, // I2C_READ with both directions
        0x400D4F0C, // I2C_READ with size 13
        0x400C4E0C, // I2C_READ with type N
        0x000C4F0C, // I2C_READ with no direction bits
        0x400C4F14, // number 20
        0x40044F08, // GET_LASER_TEMP labelled with the 4 bytes it actually writes
        0x00000000,
        0xFFFFFFFF,
    };
    pmd().set_reg(plain_reg, 0x01020304);
    user_buffer data(16, 0xEE);
    user_record record(0, plain_reg, 4, data.mapping.address());
    const std::vector<uint8_t> record_bytes(reinterpret_cast<uint8_t *>(&record.rec),
                                            reinterpret_cast<uint8_t *>(&record.rec) + sizeof record.rec);
    for (uint32_t number : numbers) {
        SCOPED_TRACE(testing::Message() << std::hex << number);
        for (unsigned long arg : {record.arg(), data.arg()}) {
            forget_so_far();
            EXPECT_EQ(ioctl(number, arg), 0);
            EXPECT_EQ(log_text(), unknown_line);
            EXPECT_TRUE(bus().empty());
            EXPECT_EQ(data.bytes, std::vector<uint8_t>(16, 0xEE));
            EXPECT_EQ(std::vector<uint8_t>(reinterpret_cast<uint8_t *>(&record.rec),
                                           reinterpret_cast<uint8_t *>(&record.rec) + sizeof record.rec),
                      record_bytes);
        }
    }
}

// len 1000 is used as 300: one 300-byte transfer, and only the first 300 user bytes are written.
// The record is read, never written back.
TEST_F(control_device_test, I2cReadMovesAtMost300Bytes)
{
    const auto chip = pattern(400, 5);
    pmd().set_memory(pmd_model::client_dram, 0x200, chip);
    user_buffer data(1000, 0xEE);
    user_record record(pmd_model::client_dram, 0x200, 1000, data.mapping.address());
    const pmd_ioctl_rec before = record.rec;

    EXPECT_EQ(ioctl(PMD_IOCTL_I2C_READ, record.arg()), 0);
    const std::vector<uint8_t> first(chip.begin(), chip.begin() + 300);
    EXPECT_EQ(bus(), std::vector<std::string>{"R 2 070100000200 300 300 " + hex(first)});
    EXPECT_EQ(log_text(), transfer_line(true, "DRAM", 0x200, 300));
    EXPECT_EQ(std::vector<uint8_t>(data.bytes.begin(), data.bytes.begin() + 300), first);
    EXPECT_EQ(std::vector<uint8_t>(data.bytes.begin() + 300, data.bytes.end()), std::vector<uint8_t>(700, 0xEE));
    EXPECT_EQ(std::memcmp(&before, &record.rec, sizeof before), 0);
}

// len 301 sends the first 300 bytes of the user's data in one frame; the 301st never reaches
// the chip.
TEST_F(control_device_test, I2cWriteSendsAtMost300Bytes)
{
    const auto payload = pattern(301, 9);
    user_buffer data(payload);
    user_record record(pmd_model::client_iram, 0x40, 301, data.mapping.address());

    EXPECT_EQ(ioctl(PMD_IOCTL_I2C_WRITE, record.arg()), 0);
    const std::vector<uint8_t> sent(payload.begin(), payload.begin() + 300);
    EXPECT_EQ(bus(), std::vector<std::string>{"W 1 070000000040" + hex(sent) + " 306"});
    EXPECT_EQ(log_text(), transfer_line(false, "IRAM", 0x40, 300));
    auto expected = sent;
    expected.push_back(0);
    EXPECT_EQ(pmd().memory(pmd_model::client_iram, 0x40, 301), expected);
    EXPECT_EQ(data.bytes, payload);
}

// Bytes written through the device land in the chip as they stood in the user's buffer (a REG
// word most significant byte first) and read back unchanged.
TEST_F(control_device_test, I2cWriteThenReadRoundTripsOnEveryClient)
{
    struct client_case {
        uint8_t client;
        const char *name;
        uint16_t offset;
        uint16_t len;
    };
    const client_case cases[] = {
        {pmd_model::client_reg, "REG", plain_reg, 8},
        {pmd_model::client_iram, "IRAM", 0xFED4, 300}, // the last 300 bytes of IRAM
        {pmd_model::client_dram, "DRAM", 0x7FF0, 16}, // the last 16 bytes of DRAM
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto payload = pattern(c.len, c.client);
        user_buffer out(payload);
        user_record write(c.client, c.offset, c.len, out.mapping.address());
        user_buffer in(c.len, 0xEE);
        user_record read(c.client, c.offset, c.len, in.mapping.address());

        forget_so_far();
        EXPECT_EQ(ioctl(PMD_IOCTL_I2C_WRITE, write.arg()), 0);
        EXPECT_EQ(pmd().memory(c.client, c.offset, c.len), payload);
        if (c.client == pmd_model::client_reg) {
            const uint32_t first_word = uint32_t{payload[0]} << 24 | uint32_t{payload[1]} << 16 |
                                        uint32_t{payload[2]} << 8 | payload[3];
            EXPECT_EQ(pmd().reg(c.offset), first_word);
        }
        EXPECT_EQ(ioctl(PMD_IOCTL_I2C_READ, read.arg()), 0);
        EXPECT_EQ(in.bytes, payload);
        EXPECT_EQ(transport_calls(), 2u);
        EXPECT_EQ(log_text(), transfer_line(false, c.name, c.offset, c.len) + transfer_line(true, c.name, c.offset, c.len));
    }
}

// The transfer's own checks and failures come back as -1 with its lines, and a failed read
// copies nothing out.
TEST_F(control_device_test, BackendFailurePassesThroughAndCopiesNothing)
{
    const std::string misaligned = err("check_dword_offset", "Invalid offset. Should be 4 byte aligned \n");
    user_buffer data(8, 0xEE);

    user_record unaligned(0, plain_reg + 2, 8, data.mapping.address());
    EXPECT_EQ(ioctl(PMD_IOCTL_I2C_READ, unaligned.arg()), -1);
    EXPECT_EQ(log_text(), transfer_line(true, "REG", plain_reg + 2, 8) + misaligned);
    EXPECT_TRUE(bus().empty());
    EXPECT_EQ(data.bytes, std::vector<uint8_t>(8, 0xEE));

    // The chip refuses a client it does not have; the id reaches the transport as the user gave it.
    forget_so_far();
    user_record no_such_client(200, plain_reg, 4, data.mapping.address());
    EXPECT_EQ(ioctl(PMD_IOCTL_I2C_READ, no_such_client.arg()), -1);
    EXPECT_EQ(bus(), std::vector<std::string>{"R 200 070100000100 4 -1 07010000"});
    EXPECT_EQ(log_text(), transfer_line(true, "200", plain_reg, 4) +
                              err("pmd_dev_i2c_op", "Error in read operation to PMD\n"));
    EXPECT_EQ(data.bytes, std::vector<uint8_t>(8, 0xEE));

    forget_so_far();
    EXPECT_EQ(ioctl(PMD_IOCTL_I2C_WRITE, no_such_client.arg()), -1);
    EXPECT_EQ(bus(), std::vector<std::string>{"W 200 070000000100eeeeeeee -1"});
    EXPECT_EQ(log_text(), transfer_line(false, "200", plain_reg, 4) +
                              err("pmd_dev_i2c_op", "Error in write operation to PMD\n"));
}

// A record that cannot be read ends the request before anything else: the count not copied
// (12 when none of it lies in user space), no line, nothing on the bus or in the files.
TEST_F(control_device_test, UnreadableRecordEndsTheRequestAtOnce)
{
    user_buffer data(16, 0xEE);
    user_record half(0, plain_reg, 4, data.mapping.address(), 8);
    struct record_case {
        const char *what;
        unsigned long arg;
        long result;
    };
    const record_case cases[] = {
        {"end of user space", 0x80000000ul, 12},
        {"kernel address", 0xFFFFFFF0ul, 12},
        {"record crossing the end of user space", 0x7FFFFFFCul, 12},
        {"unmapped", unmapped_address(), 12},
        {"record mapped for 8 of its 12 bytes", half.arg(), 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (unsigned int cmd : {PMD_IOCTL_I2C_READ, PMD_IOCTL_I2C_WRITE, PMD_IOCTL_FILE_WRITE, PMD_IOCTL_FILE_READ,
                                 PMD_IOCTL_FILE_REG_WRITE, PMD_IOCTL_FILE_REG_READ, PMD_IOCTL_SET_MSG,
                                 PMD_IOCTL_GET_MSG}) {
            forget_so_far();
            EXPECT_EQ(ioctl(cmd, c.arg), c.result) << std::hex << cmd;
            expect_quiet();
            EXPECT_EQ(data.bytes, std::vector<uint8_t>(16, 0xEE));
        }
    }
}

// A data buffer mapped for 100 of the 120 bytes asked for. The read has already happened on the
// bus when the copy out falls short; the write copies in first, so nothing is sent.
TEST_F(control_device_test, DataBufferRunningOffItsMappingGivesTheCountNotCopied)
{
    const auto chip = pattern(120, 1);
    pmd().set_memory(pmd_model::client_dram, 0x300, chip);
    user_buffer data(100, 0xEE);
    user_record record(pmd_model::client_dram, 0x300, 120, data.mapping.address());

    EXPECT_EQ(ioctl(PMD_IOCTL_I2C_READ, record.arg()), 20);
    EXPECT_EQ(bus(), std::vector<std::string>{"R 2 070100000300 120 120 " + hex(chip)});
    EXPECT_EQ(log_text(), transfer_line(true, "DRAM", 0x300, 120));
    EXPECT_EQ(data.bytes, std::vector<uint8_t>(chip.begin(), chip.begin() + 100));

    forget_so_far();
    EXPECT_EQ(ioctl(PMD_IOCTL_I2C_WRITE, record.arg()), 20);
    expect_quiet();
    EXPECT_EQ(pmd().memory(pmd_model::client_dram, 0x300, 120), chip);

    // A buffer outside user space: all of len is not copied.
    user_record kernel_buf(pmd_model::client_dram, 0x300, 16, 0x80000000u);
    forget_so_far();
    EXPECT_EQ(ioctl(PMD_IOCTL_I2C_READ, kernel_buf.arg()), 16);
    EXPECT_EQ(transport_calls(), 1u);
    forget_so_far();
    EXPECT_EQ(ioctl(PMD_IOCTL_I2C_WRITE, kernel_buf.arg()), 16);
    expect_quiet();
}

// The three getters write a 32-bit 0, four bytes although their numbers say two; the count not
// copied is the result when arg is not (all) user memory.
TEST_F(control_device_test, OpticsGettersWriteFourZeroBytes)
{
    const uint32_t getters[] = {PMD_IOCTL_GET_LASER_TEMP, PMD_IOCTL_GET_RX_OPTICAL_PWR, PMD_IOCTL_GET_TX_OPTICAL_PWR};
    for (uint32_t cmd : getters) {
        SCOPED_TRACE(testing::Message() << std::hex << cmd);
        user_buffer word(8, 0xFF);
        forget_so_far();
        EXPECT_EQ(ioctl(cmd, word.arg()), 0);
        EXPECT_EQ(hex(word.bytes), "00000000ffffffff");
        expect_quiet();

        user_buffer two(2, 0xFF);
        EXPECT_EQ(ioctl(cmd, two.arg()), 2);
        EXPECT_EQ(hex(two.bytes), "0000");
        EXPECT_EQ(ioctl(cmd, 0x80000000ul), 4);
        EXPECT_EQ(ioctl(cmd, unmapped_address()), 4);
        expect_quiet();
    }
}

// The no-op commands, and the optics commands that hand arg to a hook that does nothing, never
// touch arg: 0 whatever it is, no line, the user's bytes as they were.
TEST_F(control_device_test, CommandsThatNeverTouchArgReturnZero)
{
    const uint32_t commands[] = {PMD_IOCTL_NOP_0,         PMD_IOCTL_NOP_1,         PMD_IOCTL_NOP_2,
                                 PMD_IOCTL_NOP_9,         PMD_IOCTL_NOP_10,        PMD_IOCTL_INIT_TX_POWER,
                                 PMD_IOCTL_INIT_RX_POWER, PMD_IOCTL_GET_INIT_PARAMS};
    user_buffer bytes(8, 0xFF);
    for (uint32_t cmd : commands) {
        SCOPED_TRACE(testing::Message() << std::hex << cmd);
        for (unsigned long arg : {bytes.arg(), 0x80000000ul, 0xFFFFFFF0ul, 0ul, static_cast<unsigned long>(unmapped_address())}) {
            forget_so_far();
            EXPECT_EQ(ioctl(cmd, arg), 0) << std::hex << arg;
            expect_quiet();
        }
        EXPECT_EQ(bytes.bytes, std::vector<uint8_t>(8, 0xFF));
    }
}

// The test holds pmd_lock as a running request would. An unknown command from another open
// file must wait for it: it logs nothing and does not return while the lock is held.
TEST_F(control_device_test, UnknownCommandWaitsForTheRequestLock)
{
    auto *lock = symbol<struct mutex>("pmd_lock");
    ASSERT_NE(lock, nullptr);
    auto other = open(7);
    ASSERT_TRUE(other.is_open());

    mutex_lock(lock);
    std::atomic<bool> returned{false};
    long result = -99;
    std::thread requester([&] {
        result = other.ioctl(0x40024F07, 0);
        returned = true;
    });
    wait_until_blocked_or_past(returned);
    EXPECT_FALSE(returned);
    EXPECT_EQ(log_text(), "");
    mutex_unlock(lock);
    requester.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(log_text(), unknown_line);
}

// A request that runs holds the lock through its backend: the first is held on the wire (a
// transport hook the test owns keeps its frame), and a second request from another file
// reaches neither the log nor the bus until the first is done.
TEST_F(control_device_test, SecondRequestWaitsForTheRunningOne)
{
    pmd_test::held_transfer held(host::transport_get_stats().calls + 1);

    user_buffer word({0x01, 0x02, 0x03, 0x04});
    user_record write(0, plain_reg, 4, word.mapping.address());
    user_buffer answer(4, 0xEE);
    user_record read(0, plain_reg + 4, 4, answer.mapping.address());
    pmd().set_reg(plain_reg + 4, 0x11223344);
    auto other = open(1);
    ASSERT_TRUE(other.is_open());

    long first_result = -99;
    std::thread first([&] { first_result = ioctl(PMD_IOCTL_I2C_WRITE, write.arg()); });
    held.wait_until_held();

    std::atomic<bool> returned{false};
    long second_result = -99;
    std::thread second([&] {
        second_result = other.ioctl(PMD_IOCTL_I2C_READ, read.arg());
        returned = true;
    });
    wait_until_blocked_or_past(returned);
    EXPECT_FALSE(returned);
    EXPECT_EQ(log_text(), transfer_line(false, "REG", plain_reg, 4));
    EXPECT_EQ(hex(answer.bytes), "eeeeeeee");

    held.release();
    first.join();
    second.join();
    EXPECT_EQ(first_result, 0);
    EXPECT_EQ(second_result, 0);
    EXPECT_EQ(bus(), (std::vector<std::string>{"W 0 07000000010001020304 10", "R 0 070100000104 4 4 11223344"}));
    EXPECT_EQ(log_text(), transfer_line(false, "REG", plain_reg, 4) + transfer_line(true, "REG", plain_reg + 4, 4));
    EXPECT_EQ(hex(answer.bytes), "11223344");
}

// Opens are never refused, on any of the 256 minors; while any file is open the module cannot
// be unloaded, and once all are closed it can.
TEST_F(control_device_test, AnyNumberOfOpensAndNoUnloadWhileOpen)
{
    std::vector<host::device_fd> files;
    for (unsigned minor : {0u, 0u, 1u, 128u, 255u, 255u})
        files.push_back(open(minor));
    EXPECT_EQ(host::chrdev_open(laser_dev_major, 256), -ENXIO);

    user_buffer word(4, 0xFF);
    for (auto &f : files) {
        ASSERT_TRUE(f.is_open());
        EXPECT_EQ(f.ioctl(PMD_IOCTL_GET_LASER_TEMP, word.arg()), 0);
    }
    EXPECT_EQ(log_text(), "");

    file_.close();
    EXPECT_EQ(host::rmmod(), -EBUSY);
    files.erase(files.begin(), files.end() - 1);
    EXPECT_EQ(host::rmmod(), -EBUSY);
    EXPECT_TRUE(host::module_loaded());
    EXPECT_EQ(files.back().ioctl(PMD_IOCTL_NOP_0, 0), 0);

    files.clear();
    EXPECT_EQ(host::rmmod(), 0);
    EXPECT_FALSE(host::module_loaded());
    EXPECT_EQ(host::chrdev_open(laser_dev_major, 0), -ENXIO);
}

} // namespace
