// Who may do what on laser_dev: a command that changes the PMD, a host file, the register file
// image or the firmware needs a descriptor opened for writing, and is refused on any other with
// -EBADF, as write(2) refuses, before it reaches anything; a command that only reads is open to
// readers and answers them as it answers everyone.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "driver/control/pmd_ioctl.h"
#include "driver/platform/kernel_errno.h"
#include "driver/platform/kernel_module.h"
#include "host/files.h"
#include "host/user_request.h"
#include "tests/control/control_fixture.h"

namespace {

using namespace pmd_test;

constexpr uint16_t cpu_status = 0x294; // CRT CPU_STATUS, a register of the calibration file

enum class kind { none, word, record };

struct access_case {
    const char *name;
    unsigned int cmd;
    bool writes;
    kind arg;
    uint8_t client;
    uint16_t offset;
    uint16_t len;
};

// Every command, with a request that succeeds on a descriptor open for reading and writing.
const access_case cases[] = {
    {"NOP_0", PMD_IOCTL_NOP_0, false, kind::none, 0, 0, 0},
    {"NOP_1", PMD_IOCTL_NOP_1, false, kind::none, 0, 0, 0},
    {"NOP_2", PMD_IOCTL_NOP_2, false, kind::none, 0, 0, 0},
    {"INIT_TX_POWER", PMD_IOCTL_INIT_TX_POWER, true, kind::none, 0, 0, 0},
    {"INIT_RX_POWER", PMD_IOCTL_INIT_RX_POWER, true, kind::none, 0, 0, 0},
    {"GET_RX_OPTICAL_PWR", PMD_IOCTL_GET_RX_OPTICAL_PWR, false, kind::word, 0, 0, 0},
    {"GET_TX_OPTICAL_PWR", PMD_IOCTL_GET_TX_OPTICAL_PWR, false, kind::word, 0, 0, 0},
    {"GET_INIT_PARAMS", PMD_IOCTL_GET_INIT_PARAMS, false, kind::none, 0, 0, 0},
    {"GET_LASER_TEMP", PMD_IOCTL_GET_LASER_TEMP, false, kind::word, 0, 0, 0},
    {"NOP_9", PMD_IOCTL_NOP_9, false, kind::none, 0, 0, 0},
    {"NOP_10", PMD_IOCTL_NOP_10, false, kind::none, 0, 0, 0},
    {"I2C_WRITE", PMD_IOCTL_I2C_WRITE, true, kind::record, 0, plain_reg, 4},
    {"I2C_READ", PMD_IOCTL_I2C_READ, false, kind::record, 0, plain_reg, 4},
    {"FILE_WRITE", PMD_IOCTL_FILE_WRITE, true, kind::record, 0, 0, 284},
    {"FILE_READ", PMD_IOCTL_FILE_READ, false, kind::record, 0, 0, 284},
    {"SW_DOWNLOAD", PMD_IOCTL_SW_DOWNLOAD, true, kind::none, 0, 0, 0},
    {"FILE_REG_WRITE", PMD_IOCTL_FILE_REG_WRITE, true, kind::record, 0, cpu_status, 4},
    {"FILE_REG_READ", PMD_IOCTL_FILE_REG_READ, false, kind::record, 0, cpu_status, 4},
    {"SET_MSG", PMD_IOCTL_SET_MSG, true, kind::record, 0, 128, 16},
    {"GET_MSG", PMD_IOCTL_GET_MSG, false, kind::record, 0, 0, 16},
};

class access_check_test : public control_device_test {
protected:
    host::device_fd open_as(fmode_t mode)
    {
        host::device_fd file(host::chrdev_open(laser_dev_major, 0, mode));
        EXPECT_TRUE(file.is_open()) << "mode " << mode << ": " << file.get();
        return file;
    }

    // The case's request on fd, with a data buffer of the test's pattern.
    static long issue(const host::device_fd &fd, const access_case &c)
    {
        switch (c.arg) {
        case kind::none:
            return fd.ioctl(c.cmd, 0);
        case kind::word: {
            uint32_t word = 0xFFFFFFFFu;
            return host::user_word_ioctl(fd.get(), c.cmd, &word);
        }
        case kind::record:
            break;
        }
        std::vector<uint8_t> data = pattern(c.len, 7);
        return host::user_request(c.client, c.offset, c.len, data.data(), data.size()).issue(fd.get(), c.cmd);
    }
};

TEST_F(access_check_test, WritingCommandsNeedADescriptorOpenForWriting)
{
    ASSERT_EQ(sizeof cases / sizeof cases[0], size_t{PMD_IOCTL_COUNT});
    host::device_fd reader = open_as(FMODE_READ);
    host::device_fd writer = open_as(FMODE_WRITE);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        forget_so_far();
        const long as_reader = issue(reader, c);
        if (c.writes) {
            EXPECT_EQ(as_reader, -EBADF);
            expect_quiet();
        } else {
            EXPECT_EQ(as_reader, 0);
        }
        EXPECT_EQ(issue(writer, c), 0);
        EXPECT_EQ(issue(file_, c), 0);
    }
}

// A refused store leaves the image and the file as they were; the same store on a descriptor
// open for writing then goes through.
TEST_F(access_check_test, ARefusedStoreChangesNeitherImageNorFile)
{
    host::device_fd reader = open_as(FMODE_READ);
    const std::vector<uint8_t> file_before = read_file("/data/pmd_reg");
    std::vector<uint8_t> value = {0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(host::user_request_ioctl(reader.get(), PMD_IOCTL_FILE_REG_WRITE, 0, cpu_status, value), -EBADF);
    EXPECT_EQ(read_file("/data/pmd_reg"), file_before);
    std::vector<uint8_t> stored(4, 0xEE);
    EXPECT_EQ(host::user_request_ioctl(reader.get(), PMD_IOCTL_FILE_REG_READ, 0, cpu_status, stored), 0);
    EXPECT_EQ(stored, std::vector<uint8_t>(4, 0));

    EXPECT_EQ(host::user_request_ioctl(file_.get(), PMD_IOCTL_FILE_REG_WRITE, 0, cpu_status, value), 0);
    EXPECT_EQ(host::user_request_ioctl(reader.get(), PMD_IOCTL_FILE_REG_READ, 0, cpu_status, stored), 0);
    EXPECT_EQ(stored, value);
}

} // namespace
