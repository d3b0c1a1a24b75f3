// Every fault the host can put in the way of a default load, one site at a time: each transfer,
// allocation and file operation the load makes (failed alone, failed with every later one, and
// for transfers answered one byte short, alone and from there on), the alarm interrupt's
// connection, the character-device registration and the worker thread's creation. Each load
// returns and logs what the load steps say, takes down all it set up, and the next clean load
// comes up. The sweep of each kind runs one site past the last, where the fault finds no call and
// the load is the clean one. Timers cannot fail to be set up, on this platform as in the kernel.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/platform/kernel_module.h"
#include "host/alloc.h"
#include "host/chrdev.h"
#include "host/clock.h"
#include "host/datapath.h"
#include "host/ext_irq.h"
#include "host/files.h"
#include "host/gpon_stack.h"
#include "host/kthread.h"
#include "host/module_loader.h"
#include "host/transport.h"
#include "load_steps.h"
#include "tests/support/bringup.h"
#include "tests/support/driver_fixture.h"

namespace {

using namespace pmd_test;
using strings = std::vector<std::string>;

constexpr unsigned alarm_irq = 21;
const std::string unload_lines =
    dbg("pmd_dev_exit", "\n") + err("pmd_periodic_thread", "kthread_should_stop detected on pmd_dev\n");

uint64_t file_ops_made()
{
    uint64_t n = 0;
    for (const auto &call : host::kfile_calls())
        n += call.op != host::file_op::put ? 1 : 0;
    return n;
}

// How many sites of a kind the load just made, as the host counted them.
uint64_t sites_made(site_kind kind)
{
    switch (kind) {
    case site_kind::transfer:
        return host::transport_get_stats().calls;
    case site_kind::allocation:
        return host::alloc_get_stats().calls;
    case site_kind::file_op:
        return file_ops_made();
    default:
        return 0;
    }
}

class bringup_sweep_test : public driver_test {
protected:
    // Puts the fault in place on a freshly started board, before the load.
    void inject(const load_fault &f)
    {
        const bool onward = f.mode == fault_mode::onward || f.mode == fault_mode::short_onward;
        switch (f.kind) {
        case site_kind::transfer: {
            const bool shortened = f.mode == fault_mode::short_once || f.mode == fault_mode::short_onward;
            host::transport_hook hook = shortened ? (onward ? host::short_calls_from_hook(f.site)
                                                            : host::short_call_hook(f.site))
                                                  : (onward ? host::fail_calls_from_hook(f.site)
                                                            : host::fail_call_hook(f.site));
            hook_ = host::transport_add_hook(std::move(hook));
            break;
        }
        case site_kind::allocation:
            onward ? host::alloc_fail_from(f.site) : host::alloc_fail_nth(f.site);
            break;
        case site_kind::file_op:
            host::kfile_fail_call(f.site, EIO, onward);
            break;
        case site_kind::irq:
            host::irq_connect_foreign(alarm_irq);
            break;
        case site_kind::chrdev:
            ASSERT_EQ(host::chrdev_register_foreign(239, 0, 256, "other_dev"), 0);
            break;
        case site_kind::thread:
            host::kthread_set_creation_fails(true);
            break;
        }
    }

    void remove(const load_fault &f)
    {
        host::transport_remove_hook(hook_);
        host::alloc_fail_nth(0);
        host::kfile_fail_call(0, 0, false);
        host::kthread_set_creation_fails(false);
        // The other driver goes.
        if (f.kind == site_kind::irq)
            host::irq_release_foreign(alarm_irq);
        if (f.kind == site_kind::chrdev)
            __unregister_chrdev(239, 0, 256, "other_dev");
    }

    // Nothing of the driver is left in the kernel or on the board; another driver keeps what it holds.
    void expect_taken_down(uint64_t allocated_before, const std::vector<host::chrdev_region> &regions,
                           bool irq_held_by_other)
    {
        EXPECT_FALSE(host::module_loaded());
        EXPECT_EQ(host::module_leftovers(), strings{});
        EXPECT_EQ(host::chrdev_regions().size(), regions.size());
        EXPECT_EQ(host::irq_connected(alarm_irq), irq_held_by_other);
        EXPECT_FALSE(host::irq_enabled(alarm_irq));
        EXPECT_FALSE(host::gpon_callback_assigned());
        EXPECT_EQ(host::clock_pending_timers(), 0u);
        EXPECT_EQ(host::kthreads_alive(), 0u);
        EXPECT_EQ(host::alloc_get_stats().outstanding, allocated_before);
        EXPECT_EQ(host::kfile_open_files(), 0u);
        EXPECT_EQ(host::kfile_held_paths(), 0u);
        EXPECT_EQ(host::datapath_references(), 0);
    }

    // sites: the clean load's, of the fault's kind, by the step each belongs to.
    void sweep_one(const load_fault &f, const std::vector<const char *> &sites)
    {
        const load_steps expected(f);
        const std::string step = f.site <= sites.size() ? sites[f.site - 1] : "none: past the last";
        SCOPED_TRACE(std::string(site_kind_name(f.kind)) + " " + std::to_string(f.site) + " " +
                     fault_mode_name(f.mode) + ", step " + step);
        start_board();
        remove_file("/data/pmd_reg");
        remove_file("/data/.pmd_reg.new");
        const uint64_t allocated_before = host::alloc_get_stats().outstanding;
        inject(f);
        const auto regions = host::chrdev_regions();

        const auto result = load();
        EXPECT_EQ(result.init_result, expected.result());
        EXPECT_EQ(log_text(), expected.lines());
        strings transfers;
        for (const auto &line : trace())
            transfers.push_back(transfer_without_data(line));
        EXPECT_EQ(transfers, expected.transfers());
        // The fault found its call exactly while the site is one the load makes.
        if (f.kind == site_kind::transfer || f.kind == site_kind::allocation || f.kind == site_kind::file_op) {
            EXPECT_EQ(sites_made(f.kind) >= f.site, f.site <= sites.size());
        }
        if (result.loaded) {
            unload();
            EXPECT_EQ(log_text(), expected.lines() + unload_lines);
        }
        expect_taken_down(allocated_before, regions, f.kind == site_kind::irq);

        remove(f);
        const auto again = load();
        EXPECT_TRUE(again.loaded) << again.init_result;
        if (again.loaded)
            unload();
        expect_taken_down(allocated_before, host::chrdev_regions(), false);
    }

    int hook_ = 0;
};

TEST_F(bringup_sweep_test, EveryFaultSiteOfTheLoadInEveryMode)
{
    // The clean load as the load steps tell it is the default bring-up, line for line and frame
    // for frame, and makes this many sites of each kind.
    const load_steps clean;
    EXPECT_EQ(clean.result(), 0);
    EXPECT_EQ(clean.lines(), load_lines(test_firmware()));
    strings frames;
    for (const auto &line : bring_up_frames(test_firmware()))
        frames.push_back(transfer_without_data(line));
    EXPECT_EQ(clean.transfers(), frames);
    // 36 PLL transfers, the firmware's chunk written and read back, the CPU's reset register.
    ASSERT_EQ(clean.sites(site_kind::transfer).size(), 40u);
    // The calibration image, a frame per transfer, the firmware's buffer.
    ASSERT_EQ(clean.sites(site_kind::allocation).size(), 42u);
    // The calibration file looked for and made (13), the firmware image opened and read (4).
    ASSERT_EQ(clean.sites(site_kind::file_op).size(), 17u);

    const std::vector<std::pair<site_kind, std::vector<fault_mode>>> sweeps = {
        {site_kind::transfer,
         {fault_mode::once, fault_mode::onward, fault_mode::short_once, fault_mode::short_onward}},
        {site_kind::allocation, {fault_mode::once, fault_mode::onward}},
        {site_kind::file_op, {fault_mode::once, fault_mode::onward}},
        {site_kind::irq, {fault_mode::once}},
        {site_kind::chrdev, {fault_mode::once}},
        {site_kind::thread, {fault_mode::once}},
    };
    for (const auto &[kind, modes] : sweeps) {
        const auto &sites = clean.sites(kind);
        // A single call's fault has no site past it to try: the clean load is its neighbour.
        const bool single = kind == site_kind::irq || kind == site_kind::chrdev || kind == site_kind::thread;
        const uint64_t last = sites.size() + (single ? 0 : 1);
        for (fault_mode mode : modes) {
            for (uint64_t site = 1; site <= last; site++) {
                sweep_one({kind, mode, site}, sites);
                if (HasFailure())
                    return;
            }
        }
    }
}

} // namespace
