// The message commands as a user program issues them on laser_dev: each takes only its own kind
// of message, the data words travel in the machine's order, and a failed copy out comes after
// the transaction with the PMD was complete.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "driver/control/pmd_ioctl.h"
#include "tests/control/control_fixture.h"

namespace {

using namespace pmd_test;
using bytes = std::vector<uint8_t>;

class msg_commands_test : public control_device_test {
protected:
    uint8_t sync_bit() { return *symbol<uint8_t>("sync_bit"); }

    // 16-bit words as the machine stores them.
    static bytes native(const std::vector<uint16_t> &words)
    {
        bytes b(words.size() * 2);
        std::memcpy(b.data(), words.data(), b.size());
        return b;
    }
};

const std::vector<uint16_t> params = {0x0102, 0x0304, 0x0506, 0x0708, 0x090A, 0x0B0C, 0x0D0E, 0x0F10};

TEST_F(msg_commands_test, EachCommandRefusesTheOtherKindOfMessage)
{
    user_buffer data(16, 0xEE);
    user_record get_id_on_set(0, 5, 2, data.arg());
    EXPECT_EQ(ioctl(PMD_IOCTL_SET_MSG, get_id_on_set.arg()), -1);
    EXPECT_EQ(log_text(), err("pmd_set_msg_check", " msg_id = 5  is not a set msg \n"));
    EXPECT_TRUE(bus().empty());

    forget_so_far();
    user_record set_id_on_get(0, 0x80, 16, data.arg());
    EXPECT_EQ(ioctl(PMD_IOCTL_GET_MSG, set_id_on_get.arg()), -1);
    EXPECT_EQ(log_text(), err("pmd_get_msg_check", " msg_id = 80 is not a get msg \n"));
    EXPECT_TRUE(bus().empty());
    EXPECT_EQ(data.bytes, bytes(16, 0xEE));
    EXPECT_EQ(sync_bit(), 1);
}

// A set then a get of the parameter block: the words come back as sent, followed by the rest of
// the cleared data buffer up to len.
TEST_F(msg_commands_test, SetThenGetRoundTripsTheParameterBlock)
{
    user_buffer sent(native(params));
    user_record set(0xAA, 128, 16, sent.arg()); // client is not read
    EXPECT_EQ(ioctl(PMD_IOCTL_SET_MSG, set.arg()), 0);
    EXPECT_EQ(bus().size(), 16u);
    EXPECT_EQ(pmd().firmware_params(), params);

    forget_so_far();
    user_buffer answer(300, 0xEE);
    user_record get(0, 0, 300, answer.arg());
    EXPECT_EQ(ioctl(PMD_IOCTL_GET_MSG, get.arg()), 0);
    EXPECT_EQ(bus().size(), 16u);
    EXPECT_EQ(answer.bytes, joined(native(params), bytes(284, 0)));
    EXPECT_EQ(sync_bit(), 1); // two transactions, two toggles

    // A set's len must be the message's: 2 bytes for the control word.
    forget_so_far();
    user_buffer control(native({0x1234, 0x5678}));
    user_record too_long(0, 129, 4, control.arg());
    EXPECT_EQ(ioctl(PMD_IOCTL_SET_MSG, too_long.arg()), -1);
    EXPECT_TRUE(bus().empty());
    user_record exact(0, 129, 2, control.arg());
    EXPECT_EQ(ioctl(PMD_IOCTL_SET_MSG, exact.arg()), 0);
    EXPECT_EQ(pmd().firmware_control(), 0x1234);
}

// The transaction is done, and the sync bit moved on, before the answer is copied out; only the
// answer is lost.
TEST_F(msg_commands_test, UnwritableBufferAfterACompletedGetGivesTheCountNotCopied)
{
    pmd().set_firmware_params(params);
    user_buffer answer(100, 0xEE);
    user_record get(0, 0, 300, answer.arg());
    EXPECT_EQ(ioctl(PMD_IOCTL_GET_MSG, get.arg()), 200);
    EXPECT_EQ(bus().size(), 16u);
    EXPECT_EQ(sync_bit(), 0);
    EXPECT_EQ(bytes(answer.bytes.begin(), answer.bytes.begin() + 16), native(params));

    forget_so_far();
    user_record nowhere(0, 0, 16, unmapped_address());
    EXPECT_EQ(ioctl(PMD_IOCTL_GET_MSG, nowhere.arg()), 16);
    EXPECT_EQ(bus().size(), 16u);
    EXPECT_EQ(sync_bit(), 1);

    // A set copies its words in first: nothing reaches the PMD.
    forget_so_far();
    user_record set(0, 128, 16, unmapped_address());
    EXPECT_EQ(ioctl(PMD_IOCTL_SET_MSG, set.arg()), 16);
    expect_quiet();
}

} // namespace
