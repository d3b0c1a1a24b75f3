// The command numbers and the argument record of laser_dev are an interface with user programs:
// fixed values in the MIPS ioctl encoding, the same from C and C++, on every build.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "driver/control/pmd_ioctl.h"
#include "tests/control/command_cases.h"

#if defined(__mips__)
#include <linux/ioctl.h>
#endif

extern "C" {
size_t pmd_c_rec_size(void);
size_t pmd_c_rec_client_at(void);
size_t pmd_c_rec_offset_at(void);
size_t pmd_c_rec_len_at(void);
size_t pmd_c_rec_buf_at(void);
void pmd_c_fill_rec(unsigned char out[12], unsigned char client, unsigned short offset, unsigned short len,
                    unsigned int buf);
int pmd_c_command_nr(unsigned int cmd);
}

namespace {

using namespace pmd_test;

constexpr uint32_t mips_ioc(uint32_t dir, uint32_t size, uint32_t nr)
{
    return dir << 29 | size << 16 | uint32_t{'O'} << 8 | nr;
}

// In number order: the row's position is the command number (command_cases.h).
const auto &commands = command_cases;

TEST(ioctl_numbers, EachIsTheMipsEncodingOfItsLabel)
{
    static_assert(PMD_IOCTL_MAGIC == 'O');
    static_assert(PMD_IOCTL_DATA_MAX == 300);
    uint32_t nr = 0;
    for (const auto &c : commands) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value, c.literal);
        EXPECT_EQ(c.value, mips_ioc(c.dir, c.size, nr));
        nr++;
    }
}

TEST(ioctl_numbers, CAndCxxSeeTheSameNumbers)
{
    int nr = 0;
    for (const auto &c : commands) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pmd_c_command_nr(c.value), nr);
        nr++;
    }
    // Number 7 with the getters' direction and size, and neighbours of the I2C read in each field.
    for (uint32_t other : {0x40024F07u, 0x400C4F14u, 0x800C4F0Cu, 0x40084F0Cu, 0x400C4E0Cu, 0x0u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(testing::Message() << std::hex << other);
        EXPECT_EQ(pmd_c_command_nr(other), -1);
    }
}

// The 32-bit user address a record's buf field carries, whatever its type on this build.
template <typename T>
uint32_t user_address_of(T buf)
{
    if constexpr (std::is_pointer_v<T>)
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(buf));
    else
        return buf;
}

// client at 0, offset at 2, len at 4, buf at 8, in the machine's byte order.
TEST(ioctl_numbers, RecordLayoutIsTwelveBytesFromCAndCxx)
{
    EXPECT_EQ(sizeof(pmd_ioctl_rec), 12u);
    EXPECT_EQ(pmd_c_rec_size(), 12u);
    EXPECT_EQ(pmd_c_rec_client_at(), 0u);
    EXPECT_EQ(pmd_c_rec_offset_at(), 2u);
    EXPECT_EQ(pmd_c_rec_len_at(), 4u);
    EXPECT_EQ(pmd_c_rec_buf_at(), 8u);
    EXPECT_EQ(offsetof(pmd_ioctl_rec, client), 0u);
    EXPECT_EQ(offsetof(pmd_ioctl_rec, offset), 2u);
    EXPECT_EQ(offsetof(pmd_ioctl_rec, len), 4u);
    EXPECT_EQ(offsetof(pmd_ioctl_rec, buf), 8u);

    unsigned char bytes[12];
    pmd_c_fill_rec(bytes, 0xA5, 0x1234, 0x0150, 0x10203040u);
    pmd_ioctl_rec rec;
    std::memcpy(&rec, bytes, sizeof rec);
    EXPECT_EQ(rec.client, 0xA5);
    EXPECT_EQ(rec.offset, 0x1234);
    EXPECT_EQ(rec.len, 0x0150);
    EXPECT_EQ(user_address_of(rec.buf), 0x10203040u);

    uint16_t offset = 0;
    uint16_t len = 0;
    uint32_t buf = 0;
    std::memcpy(&offset, bytes + 2, 2);
    std::memcpy(&len, bytes + 4, 2);
    std::memcpy(&buf, bytes + 8, 4);
    EXPECT_EQ(bytes[0], 0xA5);
    EXPECT_EQ(offset, 0x1234);
    EXPECT_EQ(len, 0x0150);
    EXPECT_EQ(buf, 0x10203040u);
}

#if defined(__mips__)
// On the target the kernel's own macros give the same numbers, with the record's size for the
// record commands.
TEST(ioctl_numbers, TargetMacrosGiveTheSameNumbers)
{
    static_assert(_IOC_SIZEBITS == 13 && _IOC_DIRBITS == 3);
    static_assert(_IOC_NONE == dir_none && _IOC_READ == dir_read && _IOC_WRITE == dir_write);
    const uint32_t target[] = {
        _IOR('O', 0, uint32_t),
        _IOWR('O', 1, uint64_t),
        _IOWR('O', 2, uint64_t),
        _IO('O', 3),
        _IOW('O', 4, uint32_t),
        _IOR('O', 5, uint16_t),
        _IOR('O', 6, uint16_t),
        _IOWR('O', 7, uint8_t[6]),
        _IOR('O', 8, uint16_t),
        _IOR('O', 9, uint16_t),
        _IOR('O', 10, uint16_t),
        _IOW('O', 11, pmd_ioctl_rec),
        _IOR('O', 12, pmd_ioctl_rec),
        _IOW('O', 13, pmd_ioctl_rec),
        _IOR('O', 14, pmd_ioctl_rec),
        _IOW('O', 15, uint16_t),
        _IOW('O', 16, pmd_ioctl_rec),
        _IOR('O', 17, pmd_ioctl_rec),
        _IOW('O', 18, pmd_ioctl_rec),
        _IOR('O', 19, pmd_ioctl_rec),
    };
    static_assert(sizeof target / sizeof target[0] == sizeof commands / sizeof commands[0]);
    for (size_t i = 0; i < sizeof target / sizeof target[0]; i++) {
        const auto &c = commands[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value, target[i]);
        EXPECT_EQ(_IOC_DIR(c.value), c.dir);
        EXPECT_EQ(_IOC_SIZE(c.value), c.size);
        EXPECT_EQ(_IOC_TYPE(c.value), unsigned{PMD_IOCTL_MAGIC});
        EXPECT_EQ(_IOC_NR(c.value), i);
    }
}
#endif

} // namespace
