// The host's "from the nth on" faults, and the fault counted over every file operation and over
// every user copy: each hits exactly the calls it names, and a new setting replaces the last.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/platform/gpon_phy_i2c.h"
#include "driver/platform/kernel_alloc.h"
#include "driver/platform/kernel_fs.h"
#include "driver/platform/kernel_uaccess.h"
#include "host/alloc.h"
#include "host/files.h"
#include "host/transport.h"
#include "host/user_space.h"
#include "tests/support/driver_fixture.h"

namespace {

using strings = std::vector<std::string>;

class fault_hooks_test : public pmd_test::driver_test {
protected:
    void SetUp() override { start_board(pmd_test::profile({"reset_gpio=none"})); }
};

// Which of the next n allocations came back, as a string of + and -.
std::string allocations(int n)
{
    std::string got;
    for (int i = 0; i < n; i++) {
        void *p = kzalloc(8, GFP_KERNEL);
        got += p != nullptr ? '+' : '-';
        kfree(p);
    }
    return got;
}

TEST_F(fault_hooks_test, AllocationsFailFromTheNthOn)
{
    host::alloc_fail_from(3);
    EXPECT_EQ(allocations(6), "++----");
    host::alloc_fail_nth(2);
    EXPECT_EQ(allocations(4), "+-++");
    host::alloc_fail_from(1);
    host::alloc_fail_from(0);
    EXPECT_EQ(allocations(2), "++");
}

TEST_F(fault_hooks_test, TransfersFailOrComeShortFromCallKOn)
{
    uint8_t frame[10] = {0x07, 0x00, 0x00, 0x00, 0x01, 0x00, 1, 2, 3, 4};
    const int fail = host::transport_add_hook(host::fail_calls_from_hook(2));
    std::vector<int> got;
    for (int i = 0; i < 3; i++)
        got.push_back(gponPhy_write(0, frame, sizeof frame));
    host::transport_remove_hook(fail);
    host::transport_add_hook(host::short_calls_from_hook(5));
    for (int i = 0; i < 3; i++)
        got.push_back(gponPhy_write(0, frame, sizeof frame));
    uint8_t read[10] = {0x07, 0x01, 0x00, 0x00, 0x01, 0x00};
    got.push_back(gponPhy_read(0, read, 4));
    EXPECT_EQ(got, (std::vector<int>{10, -1, -1, 10, 9, 9, 3}));
    // The failed calls never reached the chip; the short read's last byte never arrived.
    EXPECT_EQ(trace(), (strings{"W 0 07000000010001020304 10", "W 0 07000000010001020304 -1",
                                "W 0 07000000010001020304 -1", "W 0 07000000010001020304 10",
                                "W 0 07000000010001020304 9", "W 0 07000000010001020304 9",
                                "R 0 070100000100 4 3 01020300"}));
}

TEST_F(fault_hooks_test, FileOperationsCountedTogetherFailAtTheNthAndOnward)
{
    write_file("/etc/sample", {1, 2, 3});
    const auto round = [] {
        struct file *f = filp_open("/etc/sample", O_RDONLY, 0);
        if (!IS_ERR(f)) {
            uint8_t buf[3];
            loff_t pos = 0;
            kernel_read(f, buf, sizeof buf, &pos);
            filp_close(f, nullptr);
        }
        struct path path = {};
        if (kern_path("/etc/sample", LOOKUP_FOLLOW, &path) == 0)
            path_put(&path);
    };
    // Open, read, close, lookup: the put that follows is not counted, and cannot fail.
    host::kfile_fail_call(3, EIO, false);
    round();
    host::kfile_fail_call(2, ENOSPC, true);
    round();
    host::kfile_fail_call(0, EIO, true);
    round();
    EXPECT_EQ(host::kfile_call_lines(),
              (strings{"open /etc/sample flags=0x0 mode=0000 -> 0", "read /etc/sample pos=0 count=3 -> 3",
                       "close /etc/sample -> -5", "lookup /etc/sample flags=0x1 -> 0", "put /etc/sample",
                       "open /etc/sample flags=0x0 mode=0000 -> 0", "read /etc/sample pos=0 count=3 -> -28",
                       "close /etc/sample -> -28", "lookup /etc/sample flags=0x1 -> -28",
                       "open /etc/sample flags=0x0 mode=0000 -> 0", "read /etc/sample pos=0 count=3 -> 3",
                       "close /etc/sample -> 0", "lookup /etc/sample flags=0x1 -> 0", "put /etc/sample"}));
    // A failed close still closes.
    EXPECT_EQ(host::kfile_open_files(), 0u);
    EXPECT_EQ(host::kfile_held_paths(), 0u);
}

TEST_F(fault_hooks_test, NthUserCopyMovesOnlyItsFirstBytes)
{
    std::vector<uint8_t> user = {1, 2, 3, 4, 5, 6, 7, 8};
    host::user_mapping mapped(user.data(), user.size());
    auto *at = reinterpret_cast<void __user *>(static_cast<uintptr_t>(mapped.address()));
    const uint64_t before = host::user_copy_calls();
    std::vector<uint8_t> kernel(8, 0xEE);
    const std::vector<uint8_t> out = {9, 9, 9, 9, 9, 9, 9, 9};

    host::user_copy_fail_nth(2, 3);
    EXPECT_EQ(copy_from_user(kernel.data(), at, 8), 0u);
    kernel.assign(8, 0xEE);
    // What a copy in did not get is zero, as the kernel's is.
    EXPECT_EQ(copy_from_user(kernel.data(), at, 8), 5u);
    EXPECT_EQ(kernel, (std::vector<uint8_t>{1, 2, 3, 0, 0, 0, 0, 0}));
    host::user_copy_fail_nth(1, 0);
    EXPECT_EQ(copy_to_user(at, out.data(), 4), 4u);
    EXPECT_EQ(user, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    host::user_copy_fail_nth(1, 6);
    EXPECT_EQ(copy_to_user(at, out.data(), 8), 2u);
    EXPECT_EQ(user, (std::vector<uint8_t>{9, 9, 9, 9, 9, 9, 7, 8}));
    EXPECT_EQ(copy_to_user(at, out.data(), 8), 0u);
    EXPECT_EQ(host::user_copy_calls() - before, 5u);
}

} // namespace
