// The stress run on the driver as built, where every check must stay silent, and on a build of it
// whose requests skip the request lock, where the checks must speak.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "driver/core/pmd_log.h"
#include "driver/pmd_access/pmd_wire.h"
#include "driver/regfile/pmd_file.h"
#include "host/board.h"
#include "host/kernel_log.h"
#include "host/module_loader.h"
#include "model/pmd_model.h"
#include "request_stress.h"
#include "tests/support/bringup.h"
#include "tests/support/driver_fixture.h"

namespace {

using namespace pmd_test;
using strings = std::vector<std::string>;

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define PMD_STRESS_SLOW 1
#endif
#endif
#if defined(__SANITIZE_THREAD__) || defined(__mips__)
#define PMD_STRESS_SLOW 1
#endif

#ifdef PMD_STRESS_SLOW
// Under ThreadSanitizer and under qemu-user a round costs many times what it does natively.
constexpr int stress_rounds = 40;
constexpr int stress_reloads = 4;
#else
constexpr int stress_rounds = 150;
constexpr int stress_reloads = 12;
#endif

class request_stress_test : public driver_test {
protected:
    void boot_with(const std::string &module)
    {
        start_board();
        write_file(PMD_FW_IMAGE_PATH, stress_firmware());
        const auto loaded = host::insmod(module);
        ASSERT_TRUE(loaded.loaded) << loaded.error << " init " << loaded.init_result << "\n" << log_text();
        // The lines would only slow the rounds down.
        host::log_facility_set_level(PMD_LOG_ID, host::log_level_off);
    }

    static void print(const char *title, const stress_outcome &o)
    {
        std::printf("%s: %llu requests in %llu rounds (%llu opens refused), %d reloads, %llu alarms, "
                    "%llu clock advances, %llu timer runs; bus: %llu transfers of ioctls, %llu alarm "
                    "acknowledges, %llu others, %llu interleavings\n",
                    title, static_cast<unsigned long long>(o.requests), static_cast<unsigned long long>(o.rounds),
                    static_cast<unsigned long long>(o.refused_opens), o.reloads,
                    static_cast<unsigned long long>(o.alarms), static_cast<unsigned long long>(o.clock_advances),
                    static_cast<unsigned long long>(o.timer_runs),
                    static_cast<unsigned long long>(o.bus.ioctl_transfers),
                    static_cast<unsigned long long>(o.bus.alarm_acks),
                    static_cast<unsigned long long>(o.bus.other_transfers),
                    static_cast<unsigned long long>(o.bus.interleavings));
        for (const auto &line : o.interleavings)
            std::printf("  interleaving: %s\n", line.c_str());
        for (const auto &line : o.half_done_stores)
            std::printf("  half-done store: %s\n", line.c_str());
        for (const auto &line : o.failures)
            std::printf("  failure: %s\n", line.c_str());
    }
};

// Every user gets back exactly what it wrote, no two requests' transfers interleave on the bus
// with anything but the alarm acknowledge between them, no store is seen half done, every reload
// leaves nothing behind, and at the end the chip and the register file hold each user's last
// values.
TEST_F(request_stress_test, RequestsStaySerialisedUnderLoadAlarmsTimerAndReloads)
{
    boot_with(driver_module_path());
    stress_plan plan;
    plan.rounds = stress_rounds;
    plan.reload_cycles = stress_reloads;
    const stress_outcome o = run_stress(plan, driver_module_path());
    print("stress", o);

    EXPECT_EQ(o.failures, strings{});
    EXPECT_EQ(o.interleavings, strings{});
    EXPECT_EQ(o.bus.interleavings, 0u);
    EXPECT_EQ(o.half_done_stores, strings{});
    EXPECT_EQ(o.reload_errors, strings{});
    EXPECT_EQ(o.reloads, stress_reloads);
    EXPECT_EQ(o.rounds, static_cast<uint64_t>(plan.users * plan.rounds));
    // Every transfer went past the check: a round's three round trips and two messages of a
    // write and a read per word, a download's write and read-back per chunk and its closing empty
    // one, and outside the ioctls each reload's bring-up.
    const uint64_t per_round = 3 * 2 + 2 * (2 * PMD_MSG_PARAMS_WORDS);
    const uint64_t per_download = 2 * (stress_firmware().size() / 16 + 1);
    EXPECT_EQ(o.bus.ioctl_transfers, o.rounds * per_round + o.downloads * per_download);
    EXPECT_EQ(o.bus.other_transfers, static_cast<uint64_t>(o.reloads) * bring_up_frames(stress_firmware()).size());

    const std::vector<uint8_t> file = read_file(PMD_REG_FILE_PATH);
    ASSERT_EQ(file.size(), 284u);
    for (int u = 0; u < plan.users; u++) {
        SCOPED_TRACE("user " + std::to_string(u));
        const size_t at = stress_regfile_offset(u);
        const uint32_t in_file = uint32_t{file[at]} << 24 | uint32_t{file[at + 1]} << 16 |
                                 uint32_t{file[at + 2]} << 8 | file[at + 3];
        EXPECT_EQ(in_file, o.last_stored[static_cast<size_t>(u)]);
        const auto last = pattern(4, static_cast<unsigned>((plan.rounds - 1) * 13 + u) | 1u);
        EXPECT_EQ(host::board_pmd().reg(stress_reg(u)),
                  uint32_t{last[0]} << 24 | uint32_t{last[1]} << 16 | uint32_t{last[2]} << 8 | last[3]);
    }
    EXPECT_EQ(host::rmmod(), 0);
    EXPECT_EQ(host::module_leftovers(), strings{});
}

// The same run on the module whose requests go without the lock: the bus check reports
// transfers of two requests interleaving, and a user sees a register-file store half done. The
// messages stay out of it: their shared state would not just give wrong answers unlocked.
TEST_F(request_stress_test, WithoutTheRequestLockTheChecksReportInterleaving)
{
    boot_with(PMD_UNSERIALISED_MODULE);
    stress_plan plan;
    plan.rounds = 20 * stress_rounds;
    plan.reload_cycles = 1;
    plan.messages = false;
    plan.download_every = 2;
    plan.stop_at_first_reports = true;
    const stress_outcome o = run_stress(plan, PMD_UNSERIALISED_MODULE);
    print("stress without the request lock", o);

    EXPECT_NE(o.interleavings, strings{});
    EXPECT_GT(o.bus.interleavings, 0u);
    EXPECT_NE(o.half_done_stores, strings{});
    EXPECT_EQ(o.reload_errors, strings{});
    EXPECT_EQ(host::rmmod(), 0);
}

} // namespace
