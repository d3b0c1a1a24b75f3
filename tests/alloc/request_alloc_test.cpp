// What the driver allocates, counted: a request on laser_dev allocates the transport's one frame
// per transfer and nothing else (a download adds the image it holds once), each freed before the
// request returns; an append to the register access log allocates nothing, with the rule off or
// on and when the ring drops its oldest entry.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "driver/control/pmd_ioctl.h"
#include "driver/pmd_access/ru_log.h"
#include "host/alloc.h"
#include "host/transport.h"
#include "tests/control/control_fixture.h"

namespace {

using namespace pmd_test;

class request_alloc_test : public control_device_test {
protected:
    struct counts {
        uint64_t allocations;
        uint64_t transfers;
    };

    template <typename F>
    counts count(F &&run)
    {
        const auto a0 = host::alloc_get_stats();
        const auto t0 = host::transport_get_stats();
        run();
        const auto a1 = host::alloc_get_stats();
        EXPECT_EQ(a1.outstanding, a0.outstanding) << "a block outlived the call";
        return {a1.calls - a0.calls, host::transport_get_stats().calls - t0.calls};
    }
};

TEST_F(request_alloc_test, ARequestAllocatesOneFramePerTransfer)
{
    const std::vector<uint16_t> params = {1, 2, 3, 4, 5, 6, 7, 8};
    // The data buffer of every case: a set's words first, room for the longest read after them.
    std::vector<uint8_t> data(PMD_IOCTL_DATA_MAX);
    std::memcpy(data.data(), params.data(), sizeof(uint16_t) * params.size());
    struct request_case {
        const char *what;
        unsigned int cmd;
        uint8_t client;
        uint16_t offset;
        uint16_t len;
        uint64_t transfers;
        uint64_t beside_frames; // allocations beyond one frame per transfer
    };
    const request_case cases[] = {
        {"register read", PMD_IOCTL_I2C_READ, 0, 0x280, 4, 1, 0},
        {"register write", PMD_IOCTL_I2C_WRITE, 0, plain_reg, 4, 1, 0},
        {"IRAM read of 300", PMD_IOCTL_I2C_READ, 1, 0, 300, 1, 0},
        {"read cut to 300", PMD_IOCTL_I2C_READ, 2, 0, 1000, 1, 0},
        {"get of message 0", PMD_IOCTL_GET_MSG, 0, 0, 16, 16, 0},
        {"set of message 128", PMD_IOCTL_SET_MSG, 0, 128, 16, 16, 0},
        {"set of message 129", PMD_IOCTL_SET_MSG, 0, 129, 2, 2, 0},
        {"calibration value read", PMD_IOCTL_FILE_REG_READ, 0, 0x280, 4, 0, 0},
        {"calibration value write", PMD_IOCTL_FILE_REG_WRITE, 0, 0x280, 4, 0, 0},
        {"calibration file read", PMD_IOCTL_FILE_READ, 0, 0, 284, 0, 0},
        {"download of the 8-byte image", PMD_IOCTL_SW_DOWNLOAD, 0, 0, 0, 2, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        user_buffer buffer(data);
        user_record rec(c.client, c.offset, c.len, buffer.arg());
        const unsigned long arg = c.cmd == PMD_IOCTL_SW_DOWNLOAD ? 0 : rec.arg();
        long result = -2;
        const counts n = count([&] { result = ioctl(c.cmd, arg); });
        EXPECT_EQ(result, 0);
        EXPECT_EQ(n.transfers, c.transfers);
        EXPECT_EQ(n.allocations, c.transfers + c.beside_frames);
    }
}

TEST_F(request_alloc_test, AnAccessLogAppendAllocatesNothing)
{
    auto *log_register = reinterpret_cast<decltype(&ru_log_register)>(host::module_symbol("ru_log_register"));
    auto *rule_set = reinterpret_cast<decltype(&ru_reg_rule_set)>(host::module_symbol("ru_reg_rule_set"));
    const auto *crt = symbol<const ru_block_rec>("CRT_BLOCK");
    const auto *crt_param = symbol<const ru_reg_rec>("CRT_CRT_PARAM_REG");
    ASSERT_NE(log_register, nullptr);
    ASSERT_NE(rule_set, nullptr);
    // Off; on and filling the ring, one past its capacity so that the oldest entry is dropped.
    for (const uint32_t flags : {0u, RU_RULE_FLAG_LOG}) {
        SCOPED_TRACE(flags);
        rule_set(crt, crt_param, flags, RU_RULE_OP_EQ, 0, 0);
        const counts n = count([&] {
            for (uint32_t i = 0; i < RU_LOG_SIZE; i++)
                log_register(RU_LOG_WRITE, crt, crt_param, i);
        });
        EXPECT_EQ(n.allocations, 0u);
        EXPECT_EQ(n.transfers, 0u);
    }
    // The appends with the rule on were kept: the ring went round once and dropped the first.
    const auto &ring = *symbol<const ru_log_ring>("ru_reg_log");
    EXPECT_EQ(ring.write_index, 0u);
    EXPECT_EQ(ring.read_index, 1u);
    EXPECT_EQ(ring.entries[RU_LOG_SIZE - 1].value, RU_LOG_SIZE - 1);
}

} // namespace
