// laser_dev while its module comes and goes: user threads open it, make requests and close it
// in a loop while the loader unloads and loads the driver again, some loads failing after the
// device is registered; and a file closed on one thread while a request on it runs on another,
// with rmmod tried meanwhile.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "driver/control/pmd_ioctl.h"
#include "driver/core/pmd_log.h"
#include "driver/platform/kernel_errno.h"
#include "host/board.h"
#include "host/chrdev.h"
#include "host/file_table.h"
#include "host/kernel_log.h"
#include "host/kthread.h"
#include "host/module_loader.h"
#include "host/transport.h"
#include "host/user_request.h"
#include "model/pmd_model.h"
#include "tests/support/driver_fixture.h"

namespace {

using namespace pmd_test;
using strings = std::vector<std::string>;

constexpr unsigned int unknown_command = 0x40024F07u;
// A register offset with no behaviour in the chip, below both register blocks.
constexpr uint16_t plain_reg = 0x100;
constexpr uint32_t plain_value = 0x5A0FC3E1;
constexpr int user_threads = 3;
// rmmod attempts among full rounds before the users only open and close.
constexpr int busy_attempts = 100;
// Every so many cycles, a load fails after it has registered the device (its worker thread
// cannot be created) before the load that succeeds.
constexpr int failing_load_every = 4;
#if defined(__mips__)
// Under qemu-user a cycle costs many times what it does natively.
constexpr int reload_cycles = 200;
#else
constexpr int reload_cycles = 500;
#endif

// The first thing any user thread saw go wrong.
class first_failure {
public:
    void note(const std::string &what)
    {
        std::lock_guard lock(mutex_);
        if (what_.empty())
            what_ = what;
        noted_ = true;
    }
    bool any() const { return noted_; }
    std::string what() const
    {
        std::lock_guard lock(mutex_);
        return what_;
    }

private:
    mutable std::mutex mutex_;
    std::string what_;
    std::atomic<bool> noted_{false};
};

// User threads making rounds until the object goes.
class user_load {
public:
    user_load()
    {
        for (int i = 0; i < user_threads; i++)
            threads_.emplace_back([this] {
                while (!stop_) {
                    const bool only_open = open_only;
                    round(only_open);
                    if (only_open)
                        std::this_thread::yield();
                }
            });
    }
    ~user_load()
    {
        stop_ = true;
        for (auto &t : threads_)
            t.join();
    }
    user_load(const user_load &) = delete;
    user_load &operator=(const user_load &) = delete;

    first_failure failures;
    // Rounds whose requests the module served.
    std::atomic<uint64_t> served{0};
    // Rounds that only open and close hold the module for a moment, so that rmmod finds it free.
    std::atomic<bool> open_only{false};
    // Counted up as a load that is to fail starts, and again once it has returned: odd meanwhile.
    std::atomic<unsigned> failing_load_marks{0};

private:
    // One round of a user program. While the module is away or going, the open fails with
    // -ENXIO and that is all; once it succeeds, the file holds the module, which must serve
    // every request. Only a file opened while a load that then failed was under way may see
    // -ENODEV instead: the failure revoked it.
    void round(bool only_open)
    {
        const unsigned marks = failing_load_marks;
        host::device_fd file(host::chrdev_open(PMD_DEV_MAJOR, 0));
        if (!file.is_open()) {
            if (file.get() != -ENXIO)
                failures.note("open: " + std::to_string(file.get()));
            return;
        }
        const bool may_be_revoked = marks % 2 == 1 || failing_load_marks != marks;
        bool all_served = !only_open;
        const auto check = [&](const char *what, long result) {
            if (result != 0 && !(result == -ENODEV && may_be_revoked))
                failures.note(std::string(what) + ": " + std::to_string(result));
            all_served = all_served && result == 0;
        };
        if (!only_open) {
            check("unknown command", file.ioctl(unknown_command, 0));
            std::vector<uint8_t> word(4, 0xEE);
            const long read = host::user_request_ioctl(file.get(), PMD_IOCTL_I2C_READ, pmd_model::client_reg,
                                                       plain_reg, word);
            check("register read", read);
            if (read == 0 && hex(word) != "5a0fc3e1")
                failures.note("register read gave " + hex(word));
        }
        check("close", file.close());
        if (all_served)
            served++;
    }

    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

class module_reload_stress_test : public driver_test {
protected:
    void SetUp() override
    {
        boot();
        host::board_pmd().set_reg(plain_reg, plain_value);
    }
};

// Opens and requests meet rmmod at every step (the refusal while files are open, the exit, the
// withdraw, the close of the object) and insmod at every step (before the device exists, during
// the rest of the init after it is registered, and the unwind of a load that fails). Each cycle
// waits for requests served by the module of that cycle before unloading it.
TEST_F(module_reload_stress_test, UsersKeepOpeningWhileTheModuleIsReloaded)
{
    // The lines would only slow the rounds down.
    host::log_facility_set_level(PMD_LOG_ID, host::log_level_off);
    {
        user_load users;
        for (int cycle = 0; cycle < reload_cycles && !users.failures.any(); cycle++) {
            SCOPED_TRACE("cycle " + std::to_string(cycle));
            const uint64_t before = users.served;
            while (users.served == before && !users.failures.any())
                std::this_thread::yield();
            // rmmod among the requests, and if the files never leave it a moment, while the
            // users only open and close.
            int unloaded = -EBUSY;
            for (int attempt = 0; unloaded == -EBUSY; attempt++) {
                users.open_only = attempt >= busy_attempts;
                std::this_thread::yield();
                unloaded = host::rmmod();
            }
            users.open_only = false;
            ASSERT_EQ(unloaded, 0);
            ASSERT_EQ(host::module_leftovers(), strings{});
            if (cycle % failing_load_every == 0) {
                host::kthread_set_creation_fails(true);
                users.failing_load_marks++;
                const auto failed = host::insmod(driver_module_path());
                users.failing_load_marks++;
                host::kthread_set_creation_fails(false);
                ASSERT_TRUE(failed.init_ran) << failed.error;
                ASSERT_FALSE(failed.loaded);
                ASSERT_FALSE(host::module_loaded());
                ASSERT_EQ(host::module_leftovers(), strings{});
            }
            const auto loaded = host::insmod(driver_module_path());
            ASSERT_TRUE(loaded.loaded) << loaded.error << " init " << loaded.init_result;
        }
        EXPECT_EQ(users.failures.what(), "");
    }
    EXPECT_EQ(host::rmmod(), 0);
    EXPECT_EQ(host::module_leftovers(), strings{});
}

// The request's frame is held on the wire by the test's transport hook, so the request stays
// inside the driver for as long as the test wants. A close from another thread takes the
// descriptor away at once, but the file, and with it the module, stays until the request has
// returned: rmmod is refused meanwhile and the exit never runs.
TEST_F(module_reload_stress_test, CloseDuringARequestKeepsTheModuleUntilTheRequestReturns)
{
    pmd_test::held_transfer held(host::transport_get_stats().calls + 1);

    host::device_fd file(host::chrdev_open(PMD_DEV_MAJOR, 0));
    ASSERT_TRUE(file.is_open());
    const int fd = file.get();
    std::vector<uint8_t> word = {1, 2, 3, 4};
    long result = -99;
    std::thread requester([&] { result = host::user_request_ioctl(fd, PMD_IOCTL_I2C_WRITE, 0, 0x100, word); });
    held.wait_until_held();
    const std::string log = log_text();

    EXPECT_EQ(file.close(), 0);
    EXPECT_EQ(host::file_ioctl(fd, unknown_command, 0), -EBADF);
    EXPECT_EQ(host::rmmod(), -EBUSY);
    EXPECT_TRUE(host::module_loaded());
    EXPECT_EQ(log_text(), log);

    held.release();
    requester.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(host::board_pmd().reg(0x100), 0x01020304u);
    EXPECT_EQ(host::rmmod(), 0);
    EXPECT_EQ(log_text().substr(0, log.size()), log);
    EXPECT_NE(log_text().find(dbg("pmd_dev_exit", "\n"), log.size()), std::string::npos);
}

} // namespace
