// Descriptors of laser_dev as a user program meets them: their numbers, calls on descriptors
// that are not open, the holder that closes them, what a board restart does to descriptors
// still open, and the open refused while a load that fails after registering the device runs.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "driver/control/pmd_ioctl.h"
#include "driver/platform/kernel_errno.h"
#include "host/board.h"
#include "host/chrdev.h"
#include "host/file_table.h"
#include "host/kernel_log.h"
#include "host/module_loader.h"
#include "tests/support/driver_fixture.h"

namespace {

using namespace pmd_test;
using strings = std::vector<std::string>;

constexpr unsigned int unknown_command = 0x40024F07u;
const std::string unknown_line = dbg("pmd_dev_file_ioctl", "pmd_dev IOCtl command unknown \n");

class file_table_test : public driver_test {};

// Each open gets the lowest free number. A closed descriptor is gone at once for every call, and
// its number goes to the next open; no call on a descriptor that is not open reaches the driver.
TEST_F(file_table_test, ClosedDescriptorIsGoneAndItsNumberGoesToTheNextOpen)
{
    boot();
    const int first = host::chrdev_open(PMD_DEV_MAJOR, 0);
    const int second = host::chrdev_open(PMD_DEV_MAJOR, 255);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(host::file_close(first), 0);
    host::log_clear();

    for (int fd : {first, second + 1, -1, -EBADF, 1 << 20}) {
        SCOPED_TRACE(fd);
        EXPECT_EQ(host::file_ioctl(fd, unknown_command, 0), -EBADF);
        EXPECT_EQ(host::file_close(fd), -EBADF);
    }
    EXPECT_EQ(log_text(), "");

    EXPECT_EQ(host::chrdev_open(PMD_DEV_MAJOR, 7), first);
    EXPECT_EQ(host::file_ioctl(first, unknown_command, 0), 0);
    EXPECT_EQ(host::file_ioctl(second, unknown_command, 0), 0);
    EXPECT_EQ(log_text(), unknown_line + unknown_line);
    EXPECT_EQ(host::file_close(first), 0);
    EXPECT_EQ(host::file_close(second), 0);
    EXPECT_EQ(host::rmmod(), 0);
}

// The holder closes its descriptor when the last holder goes, and only then; one that holds a
// failed open's errno has nothing to close.
TEST_F(file_table_test, DeviceFdClosesWhenItsLastHolderGoes)
{
    boot();
    host::device_fd kept;
    {
        host::device_fd opened(host::chrdev_open(PMD_DEV_MAJOR, 0));
        ASSERT_TRUE(opened.is_open());
        kept = std::move(opened);
        EXPECT_FALSE(opened.is_open());
        EXPECT_EQ(opened.ioctl(unknown_command, 0), -EBADF);
    }
    EXPECT_EQ(kept.ioctl(unknown_command, 0), 0);
    EXPECT_EQ(host::rmmod(), -EBUSY);

    const int fd = kept.get();
    kept = host::device_fd();
    EXPECT_EQ(host::file_ioctl(fd, unknown_command, 0), -EBADF);
    EXPECT_EQ(host::rmmod(), 0);

    host::device_fd failed(host::chrdev_open(PMD_DEV_MAJOR, 0));
    EXPECT_FALSE(failed.is_open());
    EXPECT_EQ(failed.get(), -ENXIO);
    EXPECT_EQ(failed.ioctl(unknown_command, 0), -EBADF);
    EXPECT_EQ(failed.close(), -EBADF);
}

// A board that starts again closes what was left open, as a program's exit would: the file is
// released, so the module it kept loaded can go.
TEST_F(file_table_test, BoardStartLeavesNoDescriptorBehind)
{
    boot();
    const int fd = host::chrdev_open(PMD_DEV_MAJOR, 0);
    ASSERT_GE(fd, 0);

    start_board();
    EXPECT_EQ(host::file_ioctl(fd, unknown_command, 0), -EBADF);
    EXPECT_EQ(host::file_close(fd), -EBADF);
    EXPECT_EQ(host::rmmod(), 0);
    EXPECT_EQ(host::module_leftovers(), strings{});
}

// The device is registered before the worker thread, whose creation fails here, so a user can
// try it while the load is still under way. Its open is refused and takes no descriptor: no
// file of a module whose load then fails is ever open, and nothing of it reaches the driver.
TEST_F(file_table_test, NoFileIsOpenedDuringALoadThatFails)
{
    start_board(profile({"thread_create_fails=1"}));
    int fd = 0;
    long during_load = -99;
    unsigned descriptors_during_load = 99;
    host::chrdev_set_register_hook([&] {
        fd = host::chrdev_open(PMD_DEV_MAJOR, 0);
        during_load = host::file_ioctl(fd, unknown_command, 0);
        descriptors_during_load = host::descriptors_open();
    });
    const auto result = load();
    host::chrdev_set_register_hook(nullptr);
    EXPECT_FALSE(result.loaded);
    EXPECT_EQ(result.init_result, -1);
    EXPECT_EQ(fd, -ENXIO);
    EXPECT_EQ(during_load, -EBADF);
    EXPECT_EQ(descriptors_during_load, 0u);
    EXPECT_EQ(log_text().find(unknown_line), std::string::npos);
    EXPECT_FALSE(host::module_loaded());
    EXPECT_EQ(host::module_leftovers(), strings{});

    start_board();
    ASSERT_TRUE(load().loaded);
    EXPECT_EQ(host::rmmod(), 0);
}

} // namespace
