// laser_dev opened as a user program opens it, on a booted driver, with the record and buffer
// forms of its requests in the simulated user address space, and what the bus, the log and the
// files show of one request.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "driver/control/pmd_ioctl.h"
#include "host/chrdev.h"
#include "host/file_table.h"
#include "host/files.h"
#include "host/kernel_log.h"
#include "host/mutex.h"
#include "host/transport.h"
#include "host/user_space.h"
#include "model/pmd_model.h"
#include "tests/control/command_cases.h"
#include "tests/support/driver_fixture.h"

namespace pmd_test {

inline constexpr unsigned laser_dev_major = 239;


inline const std::string unknown_line = dbg("pmd_dev_file_ioctl", "pmd_dev IOCtl command unknown \n");

// A user program's buffer, mapped into user space for as long as it lives.
struct user_buffer {
    user_buffer(size_t size, uint8_t fill) : bytes(size, fill), mapping(bytes.data(), size) {}
    explicit user_buffer(const std::vector<uint8_t> &contents) : bytes(contents), mapping(bytes.data(), bytes.size()) {}
    unsigned long arg() const { return mapping.address(); }

    std::vector<uint8_t> bytes;
    host::user_mapping mapping;
};

// A pmd_ioctl_rec in user space, of which the first `mapped` bytes are mapped.
struct user_record {
    user_record(uint8_t client, uint16_t offset, uint16_t len, uint32_t buf, size_t mapped = sizeof(pmd_ioctl_rec))
        : rec{client, 0, offset, len, 0, host::user_address_as<pmd_ioctl_uaddr>(buf)}, mapping(&rec, mapped)
    {
    }
    unsigned long arg() const { return mapping.address(); }

    pmd_ioctl_rec rec;
    host::user_mapping mapping;
};

// An address the user program never mapped: the address of a buffer once mapped and then
// unmapped, so that on a 32-bit build it is also real memory of this process.
inline uint32_t unmapped_address()
{
    static uint8_t once[16];
    const uint32_t address = host::user_map(once, sizeof once);
    host::user_unmap(address);
    return address;
}

class control_device_test : public driver_test {
protected:
    void SetUp() override
    {
        boot();
        if (HasFatalFailure())
            return;
        file_ = open(0);
        ASSERT_TRUE(file_.is_open());
        forget_so_far();
    }

    void TearDown() override { file_.close(); }

    host::device_fd open(unsigned minor)
    {
        host::device_fd file(host::chrdev_open(laser_dev_major, minor));
        EXPECT_TRUE(file.is_open()) << "minor " << minor << ": " << file.get();
        return file;
    }

    long ioctl(unsigned int cmd, unsigned long arg) { return file_.ioctl(cmd, arg); }

    // From here on, log_text() and bus() show only what the test caused.
    void forget_so_far()
    {
        host::log_clear();
        host::kfile_calls_clear();
        bus_seen_ = trace().size();
        calls_seen_ = host::transport_get_stats().calls;
    }

    std::vector<std::string> bus() const
    {
        const auto lines = trace();
        return {lines.begin() + static_cast<std::ptrdiff_t>(bus_seen_), lines.end()};
    }

    uint64_t transport_calls() const { return host::transport_get_stats().calls - calls_seen_; }

    void expect_quiet()
    {
        EXPECT_EQ(log_text(), "");
        EXPECT_TRUE(bus().empty());
        EXPECT_EQ(transport_calls(), 0u);
        EXPECT_TRUE(host::kfile_calls().empty());
    }

    pmd_model &pmd() { return host::board_pmd(); }

    // Waits until a request started on another thread either sleeps on a mutex, or shows that
    // it got past the lock: it returned, or wrote a line. Each ends the wait without a timeout,
    // and only the first leaves the log as it was.
    void wait_until_blocked_or_past(const std::atomic<bool> &returned) const
    {
        const std::string before = log_text();
        while (host::mutex_waiters() == 0 && !returned && log_text() == before)
            std::this_thread::yield();
    }

    host::device_fd file_;
    size_t bus_seen_ = 0;
    uint64_t calls_seen_ = 0;
};

} // namespace pmd_test
