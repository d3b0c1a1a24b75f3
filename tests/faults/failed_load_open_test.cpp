// A load that fails after it has registered laser_dev: its worker thread cannot be made. A user
// who tries the device in that window must neither be left holding a file of a module that is
// gone nor run a request while the unwind lets go of the register file image.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "driver/control/pmd_ioctl.h"
#include "driver/core/pmd_module.h"
#include "driver/platform/kernel_errno.h"
#include "host/chrdev.h"
#include "host/file_table.h"
#include "host/files.h"
#include "host/kernel_log.h"
#include "host/module_loader.h"
#include "host/mutex.h"
#include "host/user_request.h"
#include "tests/support/driver_fixture.h"

namespace {

using namespace pmd_test;
using strings = std::vector<std::string>;

constexpr uint16_t cpu_status = 0x294; // CRT CPU_STATUS

class failed_load_open_test : public driver_test {
protected:
    // The log of a load whose thread cannot be made, with nobody at the device.
    std::string failed_load_log()
    {
        start_board(profile({"thread_create_fails=1"}));
        const auto result = load();
        EXPECT_FALSE(result.loaded);
        EXPECT_EQ(result.init_result, -1);
        return log_text();
    }
};

// The user opens the device as soon as it is registered, and at once stores a register's value
// in the calibration file. Were the open let through, the store would still be under way when
// the unwind frees the image it works on: its file write is held right after its first file
// call until the image is gone (or until the unwind waits for the store's lock), and it then
// writes the freed image and reads through the null pointer left in its place.
TEST_F(failed_load_open_test, DeviceOpenedBeforeTheWorkerThreadFailsIsRefused)
{
    const std::string without_user = failed_load_log();

    remove_file("/data/pmd_reg"); // both loads make it
    start_board(profile({"thread_create_fails=1"}));
    int fd = -EBADF;
    std::thread user;
    std::atomic<long> store_result{-99};
    std::atomic<bool> in_store{false};
    std::vector<uint8_t> value = {0x12, 0x34, 0x56, 0x78};
    host::chrdev_set_register_hook([&] {
        fd = host::chrdev_open(PMD_DEV_MAJOR, 0);
        if (fd < 0)
            return;
        user = std::thread([&] {
            const auto me = std::this_thread::get_id();
            bool held = false;
            host::kfile_after_call([&](const host::file_call &) {
                if (std::this_thread::get_id() != me || std::exchange(held, true))
                    return;
                in_store = true;
                for (;;) {
                    auto *const *image = static_cast<uint8_t *const *>(host::module_symbol("reg_file"));
                    if (image == nullptr || *image == nullptr || host::mutex_waiters() > 0)
                        return;
                    std::this_thread::yield();
                }
            });
            store_result = host::user_request_ioctl(fd, PMD_IOCTL_FILE_REG_WRITE, 0, cpu_status, value);
        });
        // The load goes on once the store is inside the driver.
        while (!in_store)
            std::this_thread::yield();
    });
    const auto result = load();
    host::chrdev_set_register_hook(nullptr);
    if (user.joinable())
        user.join();
    host::kfile_after_call({});

    EXPECT_EQ(fd, -ENXIO);
    EXPECT_EQ(store_result.load(), -99);
    EXPECT_FALSE(result.loaded);
    EXPECT_EQ(result.init_result, -1);
    EXPECT_EQ(log_text(), without_user);
    EXPECT_FALSE(host::module_loaded());
    EXPECT_EQ(host::module_leftovers(), strings{});
    EXPECT_EQ(host::chrdev_open(PMD_DEV_MAJOR, 0), -ENXIO);

    start_board();
    ASSERT_TRUE(load().loaded);
    EXPECT_EQ(host::rmmod(), 0);
}

// The refusal lasts exactly as long as the load: a load that comes up opens at once.
TEST_F(failed_load_open_test, DeviceOpensOnceTheLoadHasComeUp)
{
    start_board();
    int during = 0;
    host::chrdev_set_register_hook([&] { during = host::chrdev_open(PMD_DEV_MAJOR, 0); });
    ASSERT_TRUE(load().loaded);
    host::chrdev_set_register_hook(nullptr);
    EXPECT_EQ(during, -ENXIO);
    if (during >= 0)
        host::file_close(during);
    host::device_fd after(host::chrdev_open(PMD_DEV_MAJOR, 0));
    EXPECT_TRUE(after.is_open());
    EXPECT_EQ(after.close(), 0);
    EXPECT_EQ(host::rmmod(), 0);
}

} // namespace
