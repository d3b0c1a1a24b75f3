// The commands on the host's two files, the calibration image and the firmware download, as a
// user program issues them on laser_dev: what reaches the files, what the user's bytes get back,
// and that none of them touches the PMD's registers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "driver/control/pmd_ioctl.h"
#include "host/files.h"
#include "tests/control/control_fixture.h"
#include "tests/support/bringup.h"

namespace {

using namespace pmd_test;
using bytes = std::vector<uint8_t>;

const std::string reg_file = "/data/pmd_reg";
const std::string fw_file = "/etc/pmd_fw_img.bin";

constexpr uint16_t cpu_status_reg = 0x294; // the calibration file's word at 0x104

class file_commands_test : public control_device_test {
protected:
    // A 32-bit value in the machine's order, as the register-file commands move it.
    static bytes native(uint32_t value)
    {
        bytes b(sizeof value);
        std::memcpy(b.data(), &value, sizeof value);
        return b;
    }
    static uint32_t native_at(const bytes &b)
    {
        uint32_t value = 0;
        std::memcpy(&value, b.data(), sizeof value);
        return value;
    }
};

std::string reg_lines(const char *block, int index, unsigned offset)
{
    char text[64];
    std::snprintf(text, sizeof text, "File offset %x \n", offset);
    return dbg("get_blk_index", std::string("Block ") + block + "  index " + std::to_string(index) + " \n") +
           dbg("get_reg_offset_in_file", text);
}

// A store goes through to the file, most significant byte first; a read answers from the image
// with exactly four bytes. Addresses that name no register fail before either.
TEST_F(file_commands_test, RegisterFileCommandsMoveOneWordAndNeverThePmd)
{
    user_buffer value(native(0x11223344));
    user_record store(0, cpu_status_reg, 0, value.arg());
    EXPECT_EQ(ioctl(PMD_IOCTL_FILE_REG_WRITE, store.arg()), 0);
    bytes file(284, 0);
    file[0x104] = 0x11, file[0x105] = 0x22, file[0x106] = 0x33, file[0x107] = 0x44;
    EXPECT_EQ(read_file(reg_file), file);
    EXPECT_EQ(log_text(), reg_lines("CRT", 1, 0x104) +
                              dbg("pmd_dev_file_op", "client REG write operation in length 284 \n") +
                              dbg("pmd_ru_file_reg_write", " reg_file[ 104 ] = 11223344 \n"));
    EXPECT_TRUE(bus().empty());

    forget_so_far();
    user_buffer answer(8, 0xEE);
    user_record read(7, cpu_status_reg, 300, answer.arg()); // client and len are not read
    EXPECT_EQ(ioctl(PMD_IOCTL_FILE_REG_READ, read.arg()), 0);
    EXPECT_EQ(native_at(answer.bytes), 0x11223344u);
    EXPECT_EQ(bytes(answer.bytes.begin() + 4, answer.bytes.end()), bytes(4, 0xEE));
    EXPECT_EQ(log_text(), reg_lines("CRT", 1, 0x104) + dbg("pmd_ru_file_reg_read", " reg_file[ 104 ] = 11223344 \n"));
    EXPECT_TRUE(host::kfile_calls().empty());
    EXPECT_TRUE(bus().empty());

    // Below both blocks, and inside CRT between two registers.
    for (uint16_t address : {uint16_t(0), uint16_t(0x282)}) {
        SCOPED_TRACE(testing::Message() << std::hex << address);
        user_buffer untouched(4, 0xEE);
        user_record nowhere(0, address, 4, untouched.arg());
        forget_so_far();
        EXPECT_EQ(ioctl(PMD_IOCTL_FILE_REG_READ, nowhere.arg()), -1);
        EXPECT_EQ(untouched.bytes, bytes(4, 0xEE));
        EXPECT_EQ(ioctl(PMD_IOCTL_FILE_REG_WRITE, nowhere.arg()), -1);
        EXPECT_TRUE(host::kfile_calls().empty());
        EXPECT_TRUE(bus().empty());
        EXPECT_EQ(read_file(reg_file), file);
    }
}

// The value is copied in before anything is stored, and a read's answer is copied out after the
// image was read: either copy falling short gives the count not copied.
TEST_F(file_commands_test, RegisterFileCommandsWithAnUnmappedValue)
{
    user_record store(0, cpu_status_reg, 4, unmapped_address());
    EXPECT_EQ(ioctl(PMD_IOCTL_FILE_REG_WRITE, store.arg()), 4);
    expect_quiet();
    EXPECT_EQ(read_file(reg_file), bytes(284, 0));

    forget_so_far();
    EXPECT_EQ(ioctl(PMD_IOCTL_FILE_REG_READ, store.arg()), 4);
    EXPECT_EQ(log_text(), reg_lines("CRT", 1, 0x104) + dbg("pmd_ru_file_reg_read", " reg_file[ 104 ] = 0 \n"));
}

// A raw write of the calibration file changes the file only: the register-file commands answer
// from the image loaded at start until the next load reads the new file.
TEST_F(file_commands_test, FileWriteReachesTheFileButNotTheImageUntilTheNextLoad)
{
    const bytes written = pattern(284, 12);
    user_buffer data(written);
    user_record write(0, 0x1234, 284, data.arg()); // offset is not read
    EXPECT_EQ(ioctl(PMD_IOCTL_FILE_WRITE, write.arg()), 0);
    EXPECT_EQ(read_file(reg_file), written);
    EXPECT_EQ(log_text(), dbg("pmd_dev_file_op", "client REG write operation in length 284 \n"));

    user_buffer answer(4, 0xEE);
    user_record read(0, 0x600, 4, answer.arg());
    EXPECT_EQ(ioctl(PMD_IOCTL_FILE_REG_READ, read.arg()), 0);
    EXPECT_EQ(native_at(answer.bytes), 0u);

    file_.close();
    unload();
    ASSERT_TRUE(load().loaded);
    file_ = open(0);
    EXPECT_EQ(ioctl(PMD_IOCTL_FILE_REG_READ, read.arg()), 0);
    EXPECT_EQ(native_at(answer.bytes),
              uint32_t(written[0]) << 24 | uint32_t(written[1]) << 16 | uint32_t(written[2]) << 8 | written[3]);
}

// A read must get all of len from the file's start, at most 300 bytes of it; otherwise nothing
// is copied out. A write of len 301 leaves a file of 300 bytes.
TEST_F(file_commands_test, FileReadAndWriteMoveAtMost300BytesFromTheStart)
{
    const bytes firmware = test_firmware();
    user_buffer longer(firmware.size() + 1, 0xEE);
    user_record too_long(1, 0, static_cast<uint16_t>(firmware.size() + 1), longer.arg());
    EXPECT_EQ(ioctl(PMD_IOCTL_FILE_READ, too_long.arg()), -1);
    EXPECT_EQ(longer.bytes, bytes(firmware.size() + 1, 0xEE));
    EXPECT_EQ(log_text(), dbg("pmd_dev_file_op", "client IRAM read operation in length 9 \n") +
                              dbg("pmd_dev_file_op", "IRAM operation performed on only 8 out of 9 asked \n"));

    user_buffer exact(firmware.size(), 0xEE);
    user_record whole(1, 0x40, static_cast<uint16_t>(firmware.size()), exact.arg());
    EXPECT_EQ(ioctl(PMD_IOCTL_FILE_READ, whole.arg()), 0);
    EXPECT_EQ(exact.bytes, firmware);

    const bytes payload = pattern(301, 5);
    user_buffer data(payload);
    user_record write(0, 0, 301, data.arg());
    forget_so_far();
    EXPECT_EQ(ioctl(PMD_IOCTL_FILE_WRITE, write.arg()), 0);
    EXPECT_EQ(read_file(reg_file), bytes(payload.begin(), payload.begin() + 300));
    EXPECT_EQ(log_text(), dbg("pmd_dev_file_op", "client REG write operation in length 300 \n"));

    user_buffer back(301, 0xEE);
    user_record read(0, 0, 301, back.arg());
    EXPECT_EQ(ioctl(PMD_IOCTL_FILE_READ, read.arg()), 0);
    EXPECT_EQ(bytes(back.bytes.begin(), back.bytes.begin() + 300), bytes(payload.begin(), payload.begin() + 300));
    EXPECT_EQ(back.bytes[300], 0xEE);

    // A client the files do not have.
    forget_so_far();
    user_record no_file(2, 0, 4, back.arg());
    EXPECT_EQ(ioctl(PMD_IOCTL_FILE_READ, no_file.arg()), -1);
    EXPECT_EQ(ioctl(PMD_IOCTL_FILE_WRITE, no_file.arg()), -1);
    EXPECT_EQ(log_text(), dbg("pmd_dev_file_op", "client is out of range \n") +
                              dbg("pmd_dev_file_op", "client is out of range \n"));
    EXPECT_TRUE(host::kfile_calls().empty());
}

// The download reads nothing of arg: any value gives the same download and its result.
TEST_F(file_commands_test, SwDownloadIgnoresItsArgument)
{
    const frames expected = download_frames(test_firmware());
    for (unsigned long arg : {0ul, static_cast<unsigned long>(unmapped_address()), 0xFFFFFFFFul}) {
        SCOPED_TRACE(testing::Message() << std::hex << arg);
        forget_so_far();
        EXPECT_EQ(ioctl(PMD_IOCTL_SW_DOWNLOAD, arg), 0);
        EXPECT_EQ(bus(), expected);
        EXPECT_EQ(log_text(), download_lines(test_firmware()));
    }

    remove_file(fw_file);
    forget_so_far();
    EXPECT_EQ(ioctl(PMD_IOCTL_SW_DOWNLOAD, 0), -1);
    EXPECT_TRUE(bus().empty());
}

} // namespace
