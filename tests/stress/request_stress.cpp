/*
 * Puts the driver under load from several user threads at once, while one background thread raises
 * alarms, another advances the clock, and the calling thread unloads and reloads the module
 * between rounds. Each user writes and reads back its own registers and memory ranges, and also
 * checks another user's stored register against the file. Users and the reload loop coordinate
 * through the atomics of one shared state: a count of finished rounds paces the reloads, and a
 * hold flag keeps new rounds from starting during an unload. Deviations are collected as short
 * notes, which are copied into the outcome once the threads are joined.
 */
#include "request_stress.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

#include "driver/control/pmd_ioctl.h"
#include "driver/platform/kernel_errno.h"
#include "driver/regfile/pmd_file.h"
#include "host/board.h"
#include "host/chrdev.h"
#include "host/file_table.h"
#include "host/clock.h"
#include "host/module_loader.h"
#include "host/user_request.h"
#include "model/pmd_model.h"
#include "tests/support/driver_fixture.h"

namespace pmd_test {
namespace {

constexpr unsigned unknown_command = 0x40024F07u;
constexpr uint16_t regfile_bytes = 284;
constexpr size_t iram_bytes = 64;
constexpr size_t dram_bytes = PMD_IOCTL_DATA_MAX;
constexpr size_t notes_kept = 8;

// A stored register-file value carries its store's sequence number twice, the second time
// inverted, so that a word put together from two stores does not pass for one. 0 is the value
// of a fresh file, before any store.
uint32_t stored_value(uint32_t seq)
{
    // Store 1 gives 0x0001FFFE and store 2 gives 0x0002FFFD. Only the low sixteen bits of the
    // number survive the shift, so a user must stay below 65536 stores for its values to keep
    // rising.
    return seq == 0 ? 0 : seq << 16 | (~seq & 0xFFFFu);
}

bool well_formed(uint32_t v)
{
    // The upper half of store 1 with the lower half of store 2 is 0x0001FFFD, which fails because
    // the inverse of 1 is 0xFFFE. Zero needs its own exception, since the inverse of 0 would be
    // 0xFFFF.
    return v == 0 || (v & 0xFFFFu) == (~(v >> 16) & 0xFFFFu);
}

uint32_t seq_of(uint32_t v)
{
    return v >> 16;
}

std::string hex32(uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", v);
    return text;
}

uint32_t be32_at(const std::vector<uint8_t> &bytes, size_t offset)
{
    return uint32_t{bytes[offset]} << 24 | uint32_t{bytes[offset + 1]} << 16 | uint32_t{bytes[offset + 2]} << 8 |
           bytes[offset + 3];
}

// A thread-safe list of the first few messages. Later ones are dropped, so a run that goes wrong
// in every round does not pile up text.
class notes {
public:
    void add(const std::string &what)
    {
        std::lock_guard lock(mutex_);
        if (kept_.size() < notes_kept)
            kept_.push_back(what);
        any_ = true;
    }
    // Reads the atomic without the lock, as it is polled in the users' round loop and in the
    // reload loop's wait.
    bool any() const { return any_; }
    std::vector<std::string> kept() const
    {
        std::lock_guard lock(mutex_);
        return kept_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> kept_;
    std::atomic<bool> any_{false};
};

// Lives on run_stress's stack and refers to its plan and bus check, so every thread using it must
// be joined before run_stress returns.
struct shared_state {
    const stress_plan &plan;
    host::ioctl_bus_check &bus;
    notes failures;
    // Stores seen through the driver before they were in the file. They are kept apart from the
    // failures and reported separately.
    notes half_done;
    std::atomic<bool> hold_off{false};
    std::atomic<bool> background_stop{false};
    std::atomic<uint64_t> served{0};
    std::atomic<uint64_t> requests{0};
    std::atomic<uint64_t> downloads{0};
    std::atomic<uint64_t> refused{0};
    std::atomic<uint64_t> alarms{0};
    std::atomic<uint64_t> advances{0};
    std::atomic<int> users_done{0};

    // Needs both kinds of report, a half-done store and a bus interleaving; one alone lets the run
    // go on.
    bool early_stop() const
    {
        return plan.stop_at_first_reports && half_done.any() && bus.get_counts().interleavings > 0;
    }
};

// One user program: its own register, memory ranges and register-file register, so that what
// it reads back of them can only be what it wrote.
class stress_user {
public:
    stress_user(shared_state &s, int id) : s_(s), id_(id) {}

    // The round number advances only after a successful open, so opens refused during a reload
    // cost no rounds.
    void run()
    {
        for (int round = 0; round < s_.plan.rounds && !s_.early_stop();) {
            // A user may pass this check just before the flag is raised and still open a file; the
            // unload loop in run_stress covers that by retrying while rmmod gives -EBUSY.
            while (s_.hold_off)
                std::this_thread::yield();
            host::device_fd file(host::chrdev_open(PMD_DEV_MAJOR, static_cast<unsigned>(id_ * 37 + round) % 256));
            if (!file.is_open()) {
                // A failed open leaves the negative error code in place of the descriptor. -ENXIO
                // is expected while the module is away; another code is noted as a failure, yet
                // the open is retried all the same.
                if (file.get() != -ENXIO)
                    fail(round, "open gave " + std::to_string(file.get()));
                s_.refused++;
                std::this_thread::yield();
                continue;
            }
            requests(file.get(), round);
            const int closed = file.close();
            if (closed != 0)
                fail(round, "close gave " + std::to_string(closed));
            // Counted after the close, so a served round no longer holds a file.
            s_.served++;
            round++;
        }
        s_.users_done++;
    }

    // The sequence number is a plain integer written by the user's thread, so read this only after
    // that thread is joined.
    uint32_t last_stored() const { return stored_value(seq_); }

private:
    void fail(int round, const std::string &what)
    {
        s_.failures.add("user " + std::to_string(id_) + " round " + std::to_string(round) + ": " + what);
    }

    long request(int fd, unsigned cmd, uint8_t client, uint16_t offset, void *data, size_t size)
    {
        s_.requests++;
        return host::user_request(client, offset, static_cast<uint16_t>(size), data, size).issue(fd, cmd);
    }

    void expect_ok(int round, const char *what, long result)
    {
        if (result != 0)
            fail(round, std::string(what) + " gave " + std::to_string(result));
    }

    // Written, then read back whole.
    void round_trip(int fd, int round, const char *what, uint8_t client, uint16_t offset, size_t n)
    {
        // The lowest bit is forced on, so the seed is never 0: user 1 in round 2 gets 27, user 0
        // in round 0 gets 1. The read buffer starts as 0xEE so that a read which fills nothing
        // shows up as a mismatch.
        std::vector<uint8_t> out = pattern(n, static_cast<unsigned>(round * 13 + id_) | 1u);
        std::vector<uint8_t> in(n, 0xEE);
        expect_ok(round, what, request(fd, PMD_IOCTL_I2C_WRITE, client, offset, out.data(), n));
        expect_ok(round, what, request(fd, PMD_IOCTL_I2C_READ, client, offset, in.data(), n));
        if (in != out)
            fail(round, std::string(what) + " read back " + hex(in) + ", not " + hex(out));
    }

    void regfile(int fd, int round)
    {
        // The next number is only tried here and adopted once the store succeeds. After a failed
        // store, the read below therefore expects the previous value.
        const uint32_t value = stored_value(seq_ + 1);
        uint32_t word = value;
        const long stored = request(fd, PMD_IOCTL_FILE_REG_WRITE, 0, stress_regfile_address(id_), &word, 4);
        if (stored == 0)
            seq_++;
        else
            fail(round, "register-file store gave " + std::to_string(stored));
        word = 0;
        expect_ok(round, "register-file read", request(fd, PMD_IOCTL_FILE_REG_READ, 0, stress_regfile_address(id_),
                                                       &word, 4));
        if (word != stored_value(seq_))
            fail(round, "register-file read gave " + hex32(word) + ", not " + hex32(stored_value(seq_)));

        // Another user's register through the driver, then the file: a store that was done
        // when the first read returned is in the file for the second.
        const int other = (id_ + 1 + round) % s_.plan.users;
        // With four users, user 1 looks at users 2, 3, 0 and then itself in rounds 0 to 3.
        uint32_t seen = 0;
        expect_ok(round, "register-file read", request(fd, PMD_IOCTL_FILE_REG_READ, 0, stress_regfile_address(other),
                                                       &seen, 4));
        std::vector<uint8_t> file(regfile_bytes, 0xEE);
        expect_ok(round, "file read", request(fd, PMD_IOCTL_FILE_READ, 0, 0, file.data(), file.size()));
        const uint32_t in_file = be32_at(file, stress_regfile_offset(other));
        // Numbers in one register only rise, so a newer word in the file just means another store
        // came in between. An older one is the finding: 0x0005FFFA seen through the driver, then
        // 0x0004FFFB in the file, means store 5 was visible before it was written.
        if (!well_formed(seen) || !well_formed(in_file))
            fail(round, "register-file words " + hex32(seen) + " and " + hex32(in_file) + " were never stored");
        else if (seq_of(in_file) < seq_of(seen))
            s_.half_done.add("user " + std::to_string(id_) + " read " + hex32(seen) + " of register " +
                             hex32(stress_regfile_address(other)) + ", then the file held " + hex32(in_file));
    }

    void messages(int fd, int round)
    {
        // The user sits in the top four bits and the round in the lower twelve, so user 3 in round
        // 5 sends 0x3005 in every word. User numbers above 15 would lose bits and make tags
        // ambiguous.
        const uint16_t tag = static_cast<uint16_t>(id_ << 12 | (round & 0xFFF));
        std::vector<uint16_t> words(PMD_MSG_PARAMS_WORDS, tag);
        expect_ok(round, "set message", request(fd, PMD_IOCTL_SET_MSG, 0, PMD_MSG_ID_SET_PARAMS, words.data(),
                                                words.size() * 2));
        std::vector<uint16_t> got(PMD_MSG_PARAMS_WORDS, 0xEEEE);
        expect_ok(round, "get message", request(fd, PMD_IOCTL_GET_MSG, 0, PMD_MSG_ID_GET_PARAMS, got.data(),
                                                got.size() * 2));
        // Whichever set message came last, it came whole.
        for (uint16_t w : got) {
            if (w != got[0]) {
                fail(round, "get message gave words of different set messages");
                break;
            }
        }
    }

    void requests(int fd, int round)
    {
        round_trip(fd, round, "REG", pmd_model::client_reg, stress_reg(id_), 4);
        round_trip(fd, round, "IRAM", pmd_model::client_iram, stress_iram(id_), iram_bytes);
        round_trip(fd, round, "DRAM", pmd_model::client_dram, stress_dram(id_), dram_bytes);
        regfile(fd, round);
        std::vector<uint8_t> image(stress_firmware().size(), 0xEE);
        expect_ok(round, "firmware file read", request(fd, PMD_IOCTL_FILE_READ, 1, 0, image.data(), image.size()));
        if (image != stress_firmware())
            fail(round, "firmware file read gave " + hex(image));
        if (s_.plan.messages)
            messages(fd, round);
        // Adding the user number staggers the downloads: with download_every at 4, user 1
        // downloads in rounds 3 and 7, user 2 in rounds 2 and 6. The divisor must not be 0.
        if ((round + id_) % s_.plan.download_every == 0) {
            s_.requests++;
            s_.downloads++;
            expect_ok(round, "download", host::file_ioctl(fd, PMD_IOCTL_SW_DOWNLOAD, 0));
        }
        // These direct ioctls do not go through request(), so they are counted by hand.
        s_.requests++;
        expect_ok(round, "unknown command", host::file_ioctl(fd, unknown_command, 0));
    }

    shared_state &s_;
    int id_;
    uint32_t seq_ = 0; // of this user's last store that succeeded
};

} // namespace

uint16_t stress_reg(int user)
{
    return static_cast<uint16_t>(0x100 + 4 * user); // below both register blocks: no behaviour
}

uint16_t stress_iram(int user)
{
    // Steps of 0x100 leave room for the 64 bytes each user writes; user 2 starts at 0x1200.
    return static_cast<uint16_t>(0x1000 + 0x100 * user); // past the firmware image
}

uint16_t stress_dram(int user)
{
    // Users stay apart only while dram_bytes is no more than this step of 0x200.
    return static_cast<uint16_t>(0x200 * user);
}

uint16_t stress_regfile_address(int user)
{
    return static_cast<uint16_t>(0x600 + 4 * user); // LD_LIA's first registers
}

// Must keep step with stress_regfile_address: user 3's register 0x60C is the word at byte 12 of
// the file.
uint16_t stress_regfile_offset(int user)
{
    return static_cast<uint16_t>(4 * user); // LD_LIA's image leads the file
}

std::vector<uint8_t> stress_firmware()
{
    return pattern(240, 0x5B); // 15 chunks, no byte 0 at the start
}

// Blocks until all threads are joined. The module is expected to be loaded on entry, since each
// cycle starts with an unload.
stress_outcome run_stress(const stress_plan &plan, const std::string &module_path)
{
    host::ioctl_bus_check bus;
    shared_state s{plan, bus, {}, {}};
    stress_outcome out;

    std::vector<stress_user> users;
    // All users are created before the first thread starts, because the threads hold references to
    // the elements and a growing vector would move them.
    users.reserve(static_cast<size_t>(plan.users));
    for (int u = 0; u < plan.users; u++)
        users.emplace_back(s, u);
    std::vector<std::thread> threads;
    for (auto &u : users)
        threads.emplace_back([&u] { u.run(); });
    std::thread alarms([&s] {
        while (!s.background_stop) {
            host::board_raise_alarm();
            s.alarms++;
        }
    });
    std::thread timer([&s] {
        while (!s.background_stop) {
            host::clock_advance_ms(60000);
            s.advances++;
        }
    });

    const uint64_t total = static_cast<uint64_t>(plan.users) * static_cast<uint64_t>(plan.rounds);
    for (int cycle = 0; cycle < plan.reload_cycles; cycle++) {
        // Splits the run into reload_cycles + 1 equal parts: 4 users with 30 rounds and 2 cycles
        // reload after 40 and 80 served rounds, leaving 40 to run on the last load.
        const uint64_t due = total * static_cast<uint64_t>(cycle + 1) / static_cast<uint64_t>(plan.reload_cycles + 1);
        while (s.served < due && s.users_done < plan.users && !s.early_stop())
            std::this_thread::yield();
        // Users start no round meanwhile, so that rmmod finds the files closed.
        s.hold_off = true;
        int unloaded;
        while ((unloaded = host::rmmod()) == -EBUSY)
            std::this_thread::yield();
        // Lowered before the result is checked, so that leaving the loop on an error does not
        // strand users at the flag.
        s.hold_off = false;
        if (unloaded != 0 || !host::module_leftovers().empty()) {
            out.reload_errors.push_back("rmmod gave " + std::to_string(unloaded) + ", leftovers " +
                                        std::to_string(host::module_leftovers().size()));
            break;
        }
        // Users open again at once, so their opens meet the load at every step.
        const host::insmod_result loaded = host::insmod(module_path);
        if (!loaded.loaded) {
            out.reload_errors.push_back("insmod: " + loaded.error + " init " + std::to_string(loaded.init_result));
            break;
        }
        out.reloads++;
    }
    // Users are joined first, so alarms and clock advances go on until the last round is over.
    for (auto &t : threads)
        t.join();
    s.background_stop = true;
    alarms.join();
    timer.join();
    // Comes after the alarm and timer threads have ended, when they can start nothing new, and
    // before the counts are collected.
    host::board_quiesce();

    out.failures = s.failures.kept();
    out.bus = bus.get_counts();
    out.interleavings = bus.interleavings();
    out.half_done_stores = s.half_done.kept();
    out.requests = s.requests;
    out.downloads = s.downloads;
    out.rounds = s.served;
    out.refused_opens = s.refused;
    out.alarms = s.alarms;
    out.clock_advances = s.advances;
    out.timer_runs = host::clock_handler_runs();
    for (const auto &u : users)
        out.last_stored.push_back(u.last_stored());
    return out;
}

} // namespace pmd_test
