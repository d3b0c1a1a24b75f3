// pmd_dev_i2c_op on a booted driver, called on the test thread (process context): the frame each
// call puts on the bus, the lines it logs, the checks it makes before anything is allocated, and
// what it leaves in the caller's buffer.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/alloc.h"
#include "host/board.h"
#include "host/kernel_log.h"
#include "host/transport.h"
#include "model/pmd_model.h"
#include "tests/support/driver_fixture.h"

namespace {

using pmd_test::dbg;
using pmd_test::err;
using pmd_test::hex;
using pmd_test::pattern;
using pmd_test::transfer_line;

using i2c_op_fn = int(uint8_t client, uint16_t offset, void *buf, uint16_t len, int is_read);

constexpr int do_read = 1;
constexpr int do_write = 0;

// A register offset with no behaviour in the chip, below both register blocks.
constexpr uint16_t plain_reg = 0x100;

const std::string too_long = dbg("pmd_dev_i2c_op", "Transaction bigger then 64k not allowed \n");
const std::string misaligned = err("check_dword_offset", "Invalid offset. Should be 4 byte aligned \n");

std::string failed_line(int is_read)
{
    return err("pmd_dev_i2c_op", is_read ? "Error in read operation to PMD\n" : "Error in write operation to PMD\n");
}

// What one call did, as seen from outside the driver.
struct transfer {
    int rc;
    std::string log;
    std::vector<std::string> bus; // trace lines of this call
    uint64_t allocations;
    int64_t left_allocated;
    uint64_t transport_calls;
};

class i2c_transfer_test : public pmd_test::driver_test {
protected:
    void SetUp() override
    {
        boot();
        if (HasFatalFailure())
            return;
        op_ = symbol<i2c_op_fn>("pmd_dev_i2c_op");
    }

    pmd_model &pmd() { return host::board_pmd(); }

    transfer run(uint8_t client, uint16_t offset, void *buf, uint16_t len, int is_read)
    {
        host::log_clear();
        const size_t seen = trace().size();
        const auto alloc_before = host::alloc_get_stats();
        const auto bus_before = host::transport_get_stats();
        transfer t{};
        t.rc = op_(client, offset, buf, len, is_read);
        const auto alloc_after = host::alloc_get_stats();
        t.allocations = alloc_after.calls - alloc_before.calls;
        t.left_allocated = static_cast<int64_t>(alloc_after.outstanding - alloc_before.outstanding);
        t.transport_calls = host::transport_get_stats().calls - bus_before.calls;
        t.log = log_text();
        const auto lines = trace();
        t.bus.assign(lines.begin() + static_cast<std::ptrdiff_t>(seen), lines.end());
        return t;
    }

    // The next transport call is the one the hook acts on.
    static uint64_t next_call() { return host::transport_get_stats().calls + 1; }

    i2c_op_fn *op_ = nullptr;
};

// One frame buffer allocated and freed, one transport call.
void expect_one_frame(const transfer &t)
{
    EXPECT_EQ(t.allocations, 1u);
    EXPECT_EQ(t.left_allocated, 0);
    EXPECT_EQ(t.transport_calls, 1u);
    EXPECT_EQ(t.bus.size(), 1u);
}

// Refused before the frame buffer: nothing allocated, nothing on the bus.
void expect_no_frame(const transfer &t)
{
    EXPECT_EQ(t.allocations, 0u);
    EXPECT_EQ(t.left_allocated, 0);
    EXPECT_EQ(t.transport_calls, 0u);
    EXPECT_TRUE(t.bus.empty());
}

TEST_F(i2c_transfer_test, MailboxFramesGoOnTheWireAsDocumented)
{
    pmd().set(&pmd_chip_settings::mailbox_silent, 1); // the egress word is the test's, not the firmware's answer
    uint8_t word[4] = {0x12, 0x34, 0x56, 0x78};
    auto t = run(0, 0x29c, word, 4, do_write);
    EXPECT_EQ(t.rc, 0);
    EXPECT_EQ(t.bus, std::vector<std::string>{"W 0 07000000029c12345678 10"});
    EXPECT_EQ(t.log, transfer_line(do_write, "REG", 0x29c, 4));
    expect_one_frame(t);

    pmd().set_reg(0x298, 0xCAFEF00D);
    uint8_t answer[4] = {};
    t = run(0, 0x298, answer, 4, do_read);
    EXPECT_EQ(t.rc, 0);
    EXPECT_EQ(t.bus, std::vector<std::string>{"R 0 070100000298 4 4 cafef00d"});
    EXPECT_EQ(t.log, transfer_line(do_read, "REG", 0x298, 4));
    EXPECT_EQ(hex({answer, answer + 4}), "cafef00d");
    expect_one_frame(t);
}

// 64000 is the bound, not 65535 or 65536, and it is checked before the offset.
TEST_F(i2c_transfer_test, LengthAbove64000IsRefusedBeforeTheOffsetIsChecked)
{
    const auto payload = pattern(64000, 3);
    std::vector<uint8_t> buf = payload;
    auto t = run(pmd_model::client_iram, 0, buf.data(), 64000, do_write);
    EXPECT_EQ(t.rc, 0);
    ASSERT_EQ(t.bus.size(), 1u);
    EXPECT_EQ(t.bus[0], "W 1 070000000000" + hex(payload) + " 64006");
    EXPECT_EQ(pmd().memory(pmd_model::client_iram, 0, 64000), payload);
    expect_one_frame(t);

    std::vector<uint8_t> answer(64000, 0xEE);
    t = run(pmd_model::client_iram, 0, answer.data(), 64000, do_read);
    EXPECT_EQ(t.rc, 0);
    ASSERT_EQ(t.bus.size(), 1u);
    EXPECT_EQ(t.bus[0], "R 1 070100000000 64000 64000 " + hex(payload));
    EXPECT_EQ(answer, payload);
    expect_one_frame(t);

    struct refused {
        uint16_t offset;
        uint16_t len;
        int is_read;
    };
    const refused cases[] = {
        {0x000, 64001, do_write}, {0x000, 64001, do_read}, {0x000, 65535, do_read},
        {0x29d, 64001, do_write}, {0x29f, 64001, do_read},
    };
    std::vector<uint8_t> big(65535, 0x5A);
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " len " << c.len << " read " << c.is_read);
        t = run(pmd_model::client_iram, c.offset, big.data(), c.len, c.is_read);
        EXPECT_EQ(t.rc, -1);
        EXPECT_EQ(t.log, transfer_line(c.is_read, "IRAM", c.offset, c.len) + too_long);
        expect_no_frame(t);
        EXPECT_EQ(big, std::vector<uint8_t>(65535, 0x5A));
    }
}

TEST_F(i2c_transfer_test, OnlyTheOffsetMustBeAMultipleOfFour)
{
    for (uint16_t offset : {0x29d, 0x29e, 0x29f}) {
        for (int is_read : {do_read, do_write}) {
            SCOPED_TRACE(testing::Message() << "offset " << offset << " read " << is_read);
            uint8_t buf[4] = {1, 2, 3, 4};
            const auto t = run(0, offset, buf, 4, is_read);
            EXPECT_EQ(t.rc, -1);
            EXPECT_EQ(t.log, transfer_line(is_read, "REG", offset, 4) + misaligned);
            expect_no_frame(t);
            EXPECT_EQ(hex({buf, buf + 4}), "01020304");
        }
    }

    // Three bytes at an aligned offset go through in both directions.
    uint8_t three[3] = {0xA1, 0xA2, 0xA3};
    auto t = run(0, plain_reg, three, 3, do_write);
    EXPECT_EQ(t.rc, 0);
    EXPECT_EQ(t.bus, std::vector<std::string>{"W 0 070000000100a1a2a3 9"});
    EXPECT_EQ(t.log, transfer_line(do_write, "REG", plain_reg, 3));
    expect_one_frame(t);

    pmd().set_reg(plain_reg, 0x0B0C0D0E);
    uint8_t answer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    t = run(0, plain_reg, answer, 3, do_read);
    EXPECT_EQ(t.rc, 0);
    EXPECT_EQ(t.bus, std::vector<std::string>{"R 0 070100000100 3 3 0b0c0d"});
    EXPECT_EQ(t.log, transfer_line(do_read, "REG", plain_reg, 3));
    EXPECT_EQ(hex({answer, answer + 4}), "0b0c0dee");
    expect_one_frame(t);
}

TEST_F(i2c_transfer_test, ZeroLengthSendsTheHeaderAlone)
{
    uint8_t buf[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    auto t = run(0, 0x280, buf, 0, do_write);
    EXPECT_EQ(t.rc, 0);
    EXPECT_EQ(t.bus, std::vector<std::string>{"W 0 070000000280 6"});
    EXPECT_EQ(t.log, transfer_line(do_write, "REG", 0x280, 0));
    expect_one_frame(t);

    t = run(0, 0x280, buf, 0, do_read);
    EXPECT_EQ(t.rc, 0);
    EXPECT_EQ(t.bus, std::vector<std::string>{"R 0 070100000280 0 0 -"});
    EXPECT_EQ(t.log, transfer_line(do_read, "REG", 0x280, 0));
    EXPECT_EQ(hex({buf, buf + 4}), "aaaaaaaa");
    expect_one_frame(t);
}

// The transport's count decides: one byte short is a failure. A failed read still hands the
// caller the frame buffer's first len bytes, which begin with whatever the transport stored over
// the header.
TEST_F(i2c_transfer_test, ShortTransportCountFails)
{
    uint8_t word[4] = {0x12, 0x34, 0x56, 0x78};
    host::transport_short_call(next_call());
    auto t = run(0, plain_reg, word, 4, do_write);
    EXPECT_EQ(t.rc, -1);
    EXPECT_EQ(t.bus, std::vector<std::string>{"W 0 07000000010012345678 9"});
    EXPECT_EQ(t.log, transfer_line(do_write, "REG", plain_reg, 4) + failed_line(do_write));
    expect_one_frame(t);

    // The last of six bytes never arrives: the sixth byte is the header's offset low byte.
    pmd().set_reg(0x1a4, 0x11223344);
    pmd().set_reg(0x1a8, 0x55667788);
    uint8_t answer[6] = {};
    host::transport_short_call(next_call());
    t = run(0, 0x1a4, answer, 6, do_read);
    EXPECT_EQ(t.rc, -1);
    EXPECT_EQ(t.bus, std::vector<std::string>{"R 0 0701000001a4 6 5 1122334455a4"});
    EXPECT_EQ(t.log, transfer_line(do_read, "REG", 0x1a4, 6) + failed_line(do_read));
    EXPECT_EQ(hex({answer, answer + 6}), "1122334455a4");
    expect_one_frame(t);
}

TEST_F(i2c_transfer_test, FailedTransportCallFails)
{
    uint8_t word[4] = {0x12, 0x34, 0x56, 0x78};
    host::transport_fail_call(next_call());
    auto t = run(0, plain_reg, word, 4, do_write);
    EXPECT_EQ(t.rc, -1);
    EXPECT_EQ(t.bus, std::vector<std::string>{"W 0 07000000010012345678 -1"});
    EXPECT_EQ(t.log, transfer_line(do_write, "REG", plain_reg, 4) + failed_line(do_write));
    EXPECT_EQ(pmd().reg(plain_reg), 0u);
    expect_one_frame(t);

    // Nothing came back: the caller gets the header and the zeroed room after it.
    pmd().set_reg(plain_reg, 0xDEADBEEF);
    uint8_t answer[8];
    std::memset(answer, 0xEE, sizeof answer);
    host::transport_fail_call(next_call());
    t = run(0, plain_reg, answer, 8, do_read);
    EXPECT_EQ(t.rc, -1);
    EXPECT_EQ(t.bus, std::vector<std::string>{"R 0 070100000100 8 -1 0701000001000000"});
    EXPECT_EQ(t.log, transfer_line(do_read, "REG", plain_reg, 8) + failed_line(do_read));
    EXPECT_EQ(hex({answer, answer + 8}), "0701000001000000");
    expect_one_frame(t);
}

// client_string names only 0 to 2; other ids, which the control device passes through, are
// logged as numbers and reach the transport unchanged. Under ASan a look-up past the table
// would stop the test.
TEST_F(i2c_transfer_test, ClientWithoutANameIsLoggedAsItsNumber)
{
    struct client_case {
        uint8_t id;
        const char *read_line;
        const char *write_line;
    };
    const client_case cases[] = {
        {3, "R 3 070100000100 4 -1 07010000", "W 3 0700000001000a0b0c0d -1"},
        {200, "R 200 070100000100 4 -1 07010000", "W 200 0700000001000a0b0c0d -1"},
        {255, "R 255 070100000100 4 -1 07010000", "W 255 0700000001000a0b0c0d -1"},
    };
    pmd().clear_record();
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "client " << unsigned{c.id});
        uint8_t answer[4] = {};
        auto t = run(c.id, plain_reg, answer, 4, do_read);
        EXPECT_EQ(t.rc, -1);
        EXPECT_EQ(t.bus, std::vector<std::string>{c.read_line});
        EXPECT_EQ(t.log, transfer_line(do_read, std::to_string(c.id), plain_reg, 4) + failed_line(do_read));
        expect_one_frame(t);

        uint8_t word[4] = {0x0A, 0x0B, 0x0C, 0x0D};
        t = run(c.id, plain_reg, word, 4, do_write);
        EXPECT_EQ(t.rc, -1);
        EXPECT_EQ(t.bus, std::vector<std::string>{c.write_line});
        EXPECT_EQ(t.log, transfer_line(do_write, std::to_string(c.id), plain_reg, 4) + failed_line(do_write));
        expect_one_frame(t);
    }
    EXPECT_TRUE(pmd().accesses().empty());
}

TEST_F(i2c_transfer_test, FailedAllocationEndsTheCallSilently)
{
    for (int is_read : {do_read, do_write}) {
        SCOPED_TRACE(testing::Message() << "read " << is_read);
        uint8_t buf[4] = {1, 2, 3, 4};
        host::alloc_fail_nth(1);
        const auto t = run(pmd_model::client_dram, 0x40, buf, 4, is_read);
        EXPECT_EQ(t.rc, -1);
        EXPECT_EQ(t.log, transfer_line(is_read, "DRAM", 0x40, 4));
        EXPECT_EQ(t.allocations, 1u);
        EXPECT_EQ(t.left_allocated, 0);
        EXPECT_EQ(t.transport_calls, 0u);
        EXPECT_TRUE(t.bus.empty());
        EXPECT_EQ(hex({buf, buf + 4}), "01020304");
    }
}

// The routine moves payload bytes unchanged: a register's value arrives most significant byte
// first on either byte order, and a caller that hands over its native word unconverted puts the
// machine's order on the wire.
TEST_F(i2c_transfer_test, WordsCrossTheLinkMostSignificantByteFirst)
{
    constexpr bool big_endian = std::endian::native == std::endian::big;

    pmd().set_reg(plain_reg, 0x0A0B0C0D);
    uint8_t answer[4] = {};
    auto t = run(0, plain_reg, answer, 4, do_read);
    ASSERT_EQ(t.rc, 0);
    EXPECT_EQ(hex({answer, answer + 4}), "0a0b0c0d");
    uint32_t native = 0;
    std::memcpy(&native, answer, 4);
    EXPECT_EQ(native, big_endian ? 0x0A0B0C0Du : 0x0D0C0B0Au);

    const uint32_t value = 0xA1B2C3D4;
    uint8_t wire[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                       static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    t = run(0, plain_reg + 4, wire, 4, do_write);
    ASSERT_EQ(t.rc, 0);
    EXPECT_EQ(t.bus, std::vector<std::string>{"W 0 070000000104a1b2c3d4 10"});
    EXPECT_EQ(pmd().reg(plain_reg + 4), value);

    uint8_t unconverted[4];
    std::memcpy(unconverted, &value, 4);
    t = run(0, plain_reg + 8, unconverted, 4, do_write);
    ASSERT_EQ(t.rc, 0);
    EXPECT_EQ(pmd().reg(plain_reg + 8), big_endian ? value : 0xD4C3B2A1u);
}

} // namespace
