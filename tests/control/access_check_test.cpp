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
#include "tests/control/command_cases.h"
#include "tests/control/control_fixture.h"

namespace {

using namespace pmd_test;

constexpr uint16_t cpu_status = cpu_status_reg;

// Every command, with a request that succeeds on a descriptor open for reading and writing
// (command_cases.h).
const auto &cases = command_cases;

class access_check_test : public control_device_test {
protected:
    host::device_fd open_as(fmode_t mode)
    {
        host::device_fd file(host::chrdev_open(laser_dev_major, 0, mode));
        EXPECT_TRUE(file.is_open()) << "mode " << mode << ": " << file.get();
        return file;
    }

    // The case's request on fd, with a data buffer of the test's pattern.
    static long issue(const host::device_fd &fd, const command_case &c)
    {
        switch (c.arg) {
        case command_arg::none:
            return fd.ioctl(c.value, 0);
        case command_arg::word_out: {
            uint32_t word = 0xFFFFFFFFu;
            return host::user_word_ioctl(fd.get(), c.value, &word);
        }
        case command_arg::record:
            break;
        }
        std::vector<uint8_t> data = pattern(c.len, 7);
        return host::user_request(c.client, c.offset, c.len, data.data(), data.size()).issue(fd.get(), c.value);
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
