// insmod and rmmod of the driver object: each load gets a freshly opened module, an open
// laser_dev keeps it loaded, and what a module leaves behind is reported.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "driver/control/pmd_ioctl.h"
#include "driver/platform/kernel_alloc.h"
#include "driver/platform/kernel_errno.h"
#include "driver/platform/kernel_module.h"
#include "driver/platform/kernel_thread.h"
#include "host/board.h"
#include "host/chrdev.h"
#include "host/file_table.h"
#include "host/kernel_log.h"
#include "host/kthread.h"
#include "host/module_loader.h"
#include "tests/support/bringup.h"
#include "tests/support/driver_fixture.h"

namespace {

using namespace pmd_test;
using strings = std::vector<std::string>;

constexpr unsigned laser_dev_major = 239;

const std::string unknown_command_line = dbg("pmd_dev_file_ioctl", "pmd_dev IOCtl command unknown \n");

class ModuleLoader : public driver_test {
protected:
    void expect_unloaded()
    {
        EXPECT_FALSE(host::module_loaded());
        EXPECT_EQ(host::module_description(), "");
        EXPECT_EQ(host::module_symbol("__this_module"), nullptr);
        EXPECT_EQ(host::module_symbol("pmd_dev_init"), nullptr);
        EXPECT_FALSE(host::chrdev_registered(laser_dev_major, 0, 256));
        EXPECT_EQ(host::rmmod(), -ENOENT);
    }
};

// One board, many loads. Each round marks the module's own record; the next round must find it
// unmarked, which only a module opened afresh gives. Every load logs the same lines.
TEST_F(ModuleLoader, EveryInsmodGetsAFreshModule)
{
    start_board();
    expect_unloaded();
    for (int round = 0; round < 10; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        const size_t before = host::dmesg().size();
        ASSERT_TRUE(load().loaded);
        // The first load makes the calibration file, which every later one finds.
        EXPECT_EQ(with_line_numbers_as_n(host::dmesg().substr(before)), load_lines(test_firmware(), round > 0));
        EXPECT_TRUE(host::module_loaded());
        EXPECT_EQ(host::module_description(), "Pmd Device driver");
        EXPECT_EQ(host::module_symbol("no_such_symbol"), nullptr);

        symbol<struct module>("__this_module")->description = "marked by the last load";
        EXPECT_EQ(host::module_description(), "marked by the last load");

        // The device is the new module's: a request reaches its ioctl.
        const int fd = host::chrdev_open(laser_dev_major, 0);
        ASSERT_GE(fd, 0);
        host::log_clear();
        EXPECT_EQ(host::file_ioctl(fd, 0x40024F07u, 0), 0);
        EXPECT_EQ(log_text(), unknown_command_line);
        EXPECT_EQ(host::file_close(fd), 0);

        EXPECT_EQ(host::rmmod(), 0);
        EXPECT_EQ(host::module_leftovers(), strings{});
        expect_unloaded();
    }
}

// Kept mapped, as a fuzzing harness keeps it: every insmod still finds the module as a fresh open
// gives it (a mark in its initialised data and one in its zeroed data gone), and while it is
// unloaded its code cannot be run.
TEST_F(ModuleLoader, AModuleKeptMappedIsFreshAtEveryInsmodAndClosedBetween)
{
    host::module_keep_mapped();
    start_board();
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        const size_t before = host::dmesg().size();
        ASSERT_TRUE(load().loaded);
        EXPECT_EQ(with_line_numbers_as_n(host::dmesg().substr(before)), load_lines(test_firmware(), round > 0));
        EXPECT_EQ(host::module_description(), "Pmd Device driver");
        EXPECT_EQ(*symbol<uint8_t>("ru_logging_immediate"), 0);
        symbol<struct module>("__this_module")->description = "marked by the last load";
        *symbol<uint8_t>("ru_logging_immediate") = 1;
        const void *code = symbol<void>("init_module");
        EXPECT_EQ(host::rmmod(), 0);
        EXPECT_EQ(host::module_leftovers(), strings{});
        expect_unloaded();

        // The mapping that holds the module's code, as the process sees it: no access at all.
        std::ifstream maps("/proc/self/maps");
        std::string line;
        std::string perms;
        while (std::getline(maps, line)) {
            uintptr_t from = 0;
            uintptr_t to = 0;
            char p[5] = {};
            if (std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR " %4s", &from, &to, p) == 3 &&
                reinterpret_cast<uintptr_t>(code) >= from && reinterpret_cast<uintptr_t>(code) < to)
                perms = p;
        }
        EXPECT_EQ(perms, "---p");
    }
}

TEST_F(ModuleLoader, RmmodIsRefusedWhileAFileOfLaserDevIsOpen)
{
    boot();
    const std::string boot_log = log_text();
    host::device_fd first(host::chrdev_open(laser_dev_major, 0));
    host::device_fd last(host::chrdev_open(laser_dev_major, 255));
    ASSERT_TRUE(first.is_open());
    ASSERT_TRUE(last.is_open());

    // Refused without running the driver's exit: no line, the device still there and working.
    EXPECT_EQ(host::rmmod(), -EBUSY);
    EXPECT_TRUE(host::module_loaded());
    EXPECT_TRUE(host::chrdev_registered(laser_dev_major, 0, 256));
    EXPECT_EQ(log_text(), boot_log);
    EXPECT_EQ(first.ioctl(0x40024F07u, 0), 0);
    EXPECT_EQ(log_text(), boot_log + unknown_command_line);

    EXPECT_EQ(first.close(), 0);
    EXPECT_EQ(host::rmmod(), -EBUSY);
    EXPECT_EQ(last.ioctl(0x40024F07u, 0), 0);
    EXPECT_EQ(log_text(), boot_log + unknown_command_line + unknown_command_line);

    EXPECT_EQ(last.close(), 0);
    EXPECT_EQ(host::rmmod(), 0);
    EXPECT_EQ(host::module_leftovers(), strings{});
    const std::string until_exit = boot_log + unknown_command_line + unknown_command_line + dbg("pmd_dev_exit", "\n");
    EXPECT_EQ(log_text().substr(0, until_exit.size()), until_exit);

    // Gone with the module.
    EXPECT_EQ(host::chrdev_open(laser_dev_major, 0), -ENXIO);
    expect_unloaded();
}

// The loader counts against the module what is still there when it goes: here an allocation
// and a kernel thread running the module's code, made while it was loaded. A clean unload
// after them reports nothing again.
TEST_F(ModuleLoader, LeftoversNameWhatTheModuleLeftBehind)
{
    boot();
    EXPECT_EQ(host::rmmod(), 0);
    EXPECT_EQ(host::module_leftovers(), strings{});

    ASSERT_TRUE(load().loaded);
    void *block = kzalloc(32, GFP_KERNEL);
    ASSERT_NE(block, nullptr);
    auto *threadfn = symbol<int(void *)>("pmd_periodic_thread");
    task_struct *extra = kthread_create_on_node(threadfn, nullptr, -1, "%s", "pmd_extra");
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(host::kthreads_alive(), 2u);

    EXPECT_EQ(host::rmmod(), 0);
    EXPECT_EQ(host::module_leftovers(), (strings{"kernel thread \"pmd_extra\" left running",
                                                 "1 allocations not freed"}));
    EXPECT_EQ(host::kthreads_alive(), 0u);
    expect_unloaded();
    kfree(block);

    ASSERT_TRUE(load().loaded);
    EXPECT_EQ(host::rmmod(), 0);
    EXPECT_EQ(host::module_leftovers(), strings{});
}

// What the board's services took back from the module, which has no call to give them back,
// and the character-device table left after it: each row a profile, then a load and an unload.
TEST_F(ModuleLoader, WithdrawnNamesWhatTheBoardTookBack)
{
    struct row {
        std::vector<const char *> assignments;
        bool loads;
        strings withdrawn;
        std::vector<std::string> regions_left; // "major:baseminor+count name foreign"
    };
    const row rows[] = {
        {{}, true, {"the handler of interrupt 21", "the GPON callback"}, {}},
        {{"alarm_irq=none"}, true, {"the GPON callback"}, {}},
        // The load fails at its device, after the interrupt was connected.
        {{"chrdev_239_taken=1"}, false, {"the handler of interrupt 21", "the GPON callback"},
         {"239:0+256 other_dev 1"}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.assignments.empty() ? "defaults" : r.assignments.front());
        start_board(profile(r.assignments));
        ASSERT_EQ(load().loaded, r.loads);
        if (r.loads) {
            EXPECT_EQ(host::chrdev_regions().size(), 1u);
            EXPECT_EQ(host::chrdev_regions().front().name, "laser_dev");
            EXPECT_FALSE(host::chrdev_regions().front().foreign);
            EXPECT_EQ(host::rmmod(), 0);
        }
        EXPECT_EQ(host::module_withdrawn(), r.withdrawn);
        std::vector<std::string> regions;
        for (const auto &region : host::chrdev_regions())
            regions.push_back(std::to_string(region.major) + ":" + std::to_string(region.baseminor) + "+" +
                              std::to_string(region.count) + " " + region.name + " " + std::to_string(region.foreign));
        EXPECT_EQ(regions, r.regions_left);
    }
}

// Objects that cannot be loaded as the driver: the loader says why and never calls an init.
TEST_F(ModuleLoader, ObjectThatIsNoModuleIsRefusedWithoutRunningInit)
{
    const std::string missing = trace_path_ + ".absent/pmd_dev.so";
    struct row {
        std::string path;
        std::string error_contains;
    };
    // A FIFO would hold the dynamic loader's own open until a writer came.
    const std::string fifo = dir_ + "/module.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const row rows[] = {
        {missing, missing},
        {"libc.so.6", "libc.so.6: not a module (no __this_module, init_module or cleanup_module)"},
        {fifo, fifo + ": Is a FIFO, not a module file"},
        {dir_, dir_ + ": Is a directory, not a module file"},
    };
    start_board();
    for (const auto &r : rows) {
        SCOPED_TRACE(r.path);
        const auto result = host::insmod(r.path);
        EXPECT_FALSE(result.loaded);
        EXPECT_FALSE(result.init_ran);
        EXPECT_NE(result.error.find(r.error_contains), std::string::npos) << result.error;
        EXPECT_EQ(host::dmesg(), "");
        EXPECT_EQ(host::board_calls(), strings{});
        expect_unloaded();
    }

    // A second insmod while the driver is loaded does not run init again.
    ASSERT_TRUE(load().loaded);
    const std::string boot_log = host::dmesg();
    const auto again = host::insmod(driver_module_path());
    EXPECT_FALSE(again.loaded);
    EXPECT_FALSE(again.init_ran);
    EXPECT_EQ(again.error, "module already loaded");
    EXPECT_EQ(host::dmesg(), boot_log);
    EXPECT_EQ(host::module_description(), "Pmd Device driver");
    EXPECT_EQ(host::rmmod(), 0);
}

// An init that fails closes the module again: nothing of it stays, and the next insmod on a
// board that has a PMD loads it.
TEST_F(ModuleLoader, FailedInitLeavesNoModuleBehind)
{
    start_board(profile({"optics_type=0"}));
    const auto result = load();
    EXPECT_FALSE(result.loaded);
    EXPECT_EQ(result.init_result, -1);
    EXPECT_EQ(host::module_leftovers(), strings{});
    expect_unloaded();

    start_board();
    ASSERT_TRUE(load().loaded);
    EXPECT_EQ(host::module_description(), "Pmd Device driver");
    EXPECT_EQ(host::rmmod(), 0);
}

// What a registered withdraw function saw each time it ran: whether the module's exit had
// already run, and whether the module's code was still there to be withdrawn from.
std::vector<std::string> withdraw_calls;

void record_withdraw()
{
    const bool exit_ran = host::dmesg().find(dbg("pmd_dev_exit", "\n")) != std::string::npos;
    const bool code_there = host::module_symbol("pmd_dev_exit") != nullptr;
    withdraw_calls.push_back(std::string(exit_ran ? "after exit" : "before exit") +
                             (code_there ? ", code there" : ", code gone"));
}

// A service that registers a withdraw function is called once per rmmod and per failed init,
// after the module's exit and before its code goes, however often it registered; once it
// unregisters, never again.
TEST_F(ModuleLoader, RegisteredWithdrawRunsAfterExitWhileTheCodeIsThere)
{
    withdraw_calls.clear();
    host::module_register_withdraw(record_withdraw);
    host::module_register_withdraw(record_withdraw);

    boot();
    EXPECT_EQ(host::rmmod(), 0);
    EXPECT_EQ(withdraw_calls, strings{"after exit, code there"});

    start_board(profile({"thread_create_fails=1"}));
    EXPECT_FALSE(load().loaded);
    EXPECT_EQ(withdraw_calls, (strings{"after exit, code there", "after exit, code there"}));

    host::module_unregister_withdraw(record_withdraw);
    boot();
    EXPECT_EQ(host::rmmod(), 0);
    EXPECT_EQ(withdraw_calls.size(), 2u);
}

// A tool that reads the module's memory at its end (the fuzz targets read its coverage there)
// finds it once the exit, or the unwind of a failed init, has run, and before the code is gone.
TEST_F(ModuleLoader, BeforeCloseRunsAfterTheExitWhileTheModuleIsStillMapped)
{
    for (const bool load_fails : {false, true}) {
        start_board(load_fails ? profile({"pll_lock_after=0"}) : host::board_profile{});
        strings seen;
        host::insmod_hooks hooks;
        hooks.before_close = [&seen] {
            auto *const *image = static_cast<uint8_t *const *>(host::module_symbol("reg_file"));
            seen.push_back(image == nullptr ? "module gone" : *image != nullptr ? "image held" : "image freed");
        };
        const auto result = host::insmod(driver_module_path(), hooks);
        ASSERT_EQ(result.loaded, !load_fails);
        if (!load_fails) {
            EXPECT_EQ(seen, strings{});
            ASSERT_EQ(host::rmmod(), 0);
        }
        EXPECT_EQ(seen, strings{"image freed"}) << (load_fails ? "failed load" : "rmmod");
        EXPECT_EQ(host::module_symbol("reg_file"), nullptr);
        host::board_stop();
    }
}

} // namespace
