// The mailbox word and its record, through the loaded module's own functions: the worked
// examples, each field taking only its own bits, the round trip over many words, the split of
// ids into get and set messages, and the length table before and after a first transaction.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

#include "driver/messaging/hm_message.h"
#include "driver/messaging/pmd_msg.h"
#include "tests/support/driver_fixture.h"

namespace {

using namespace pmd_test;

class hm_message_test : public driver_test {
protected:
    void SetUp() override
    {
        boot();
        to_message = symbol<decltype(::hm_mailbox_to_message)>("hm_mailbox_to_message");
        to_mailbox = symbol<decltype(::hm_message_to_mailbox)>("hm_message_to_mailbox");
        msg_type = symbol<decltype(::get_msg_type)>("get_msg_type");
        seq_num = symbol<decltype(::get_msg_seq_num)>("get_msg_seq_num");
    }

    uint32_t packed(uint8_t sync, uint32_t status, uint8_t seq, uint32_t id, uint16_t value, uint32_t word = 0)
    {
        const hm_message_rec m{sync, status, seq, id, value};
        to_mailbox(&m, &word);
        return word;
    }

    decltype(&::hm_mailbox_to_message) to_message = nullptr;
    decltype(&::hm_message_to_mailbox) to_mailbox = nullptr;
    decltype(&::get_msg_type) msg_type = nullptr;
    decltype(&::get_msg_seq_num) seq_num = nullptr;
};

std::string fields(const hm_message_rec &m)
{
    char text[96];
    std::snprintf(text, sizeof text, "sync %u status %u seq %u id %#x value %#x", m.sync, m.status, m.seq, m.id, m.value);
    return text;
}

TEST_F(hm_message_test, PackingTakesEachFieldsOwnBitsOnly)
{
    struct pack_case {
        hm_message_rec m;
        uint32_t word;
    };
    const pack_case cases[] = {
        {{1, 1, 0, 0x80, 0x1234}, 0xC0801234}, // the worked examples
        {{0, 0, 7, 0x81, 0xFFFF}, 0x0781FFFF},
        {{0, 0, 64, 0, 0}, 0x00000000},  // seq 64 has no bit inside the field
        {{0, 0, 0x41, 0, 0}, 0x01000000}, // seq 0x41 keeps its low 6 bits
        {{0, 0, 0, 0x100, 0}, 0x00000000},
        {{0, 0, 0, 0x1FF, 0}, 0x00FF0000},
        {{3, 2, 0, 0, 0}, 0x80000000}, // sync and status keep bit 0
        {{0xFF, 0xFFFFFFFF, 0xFF, 0xFFFFFFFF, 0xFFFF}, 0xFFFFFFFF},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(fields(c.m));
        EXPECT_EQ(packed(c.m.sync, c.m.status, c.m.seq, c.m.id, c.m.value), c.word);
        // Each field replaces its bits: nothing of a word's earlier content survives.
        EXPECT_EQ(packed(c.m.sync, c.m.status, c.m.seq, c.m.id, c.m.value, 0xFFFFFFFF), c.word);
    }

    hm_message_rec m{9, 9, 99, 99, 9};
    to_message(0x45000003, &m);
    EXPECT_EQ(fields(m), fields({0, 1, 5, 0, 3}));
    to_message(0xFFFFFFFF, &m);
    EXPECT_EQ(fields(m), fields({1, 1, 63, 0xFF, 0xFFFF}));
}

TEST_F(hm_message_test, UnpackThenPackGivesTheWordBack)
{
    uint32_t word = 0x12345678;
    for (int i = 0; i < 100000; i++) {
        word = word * 1664525u + 1013904223u;
        hm_message_rec m{};
        to_message(word, &m);
        ASSERT_EQ(packed(m.sync, m.status, m.seq, m.id, m.value), word) << std::hex << word;
    }
}

TEST_F(hm_message_test, IdsFrom128AreSetMessagesAndOnlyThreeHaveALength)
{
    EXPECT_EQ(msg_type(0), 0);
    EXPECT_EQ(msg_type(127), 0);
    EXPECT_EQ(msg_type(128), 1);
    EXPECT_EQ(msg_type(255), 1);
    EXPECT_EQ(msg_type(0xFFFFFFFF), 1);

    // The table is written by the first transaction, even one it refuses.
    for (uint32_t id = 0; id < 256; id++)
        ASSERT_EQ(seq_num(id), 0) << id;
    uint16_t data[8] = {};
    symbol<decltype(::pmd_msg_handler)>("pmd_msg_handler")(1, data, 0);
    for (uint32_t id = 0; id < 256; id++) {
        const unsigned expected = id == 0 || id == 128 ? 8 : id == 129 ? 1 : 0;
        EXPECT_EQ(seq_num(id), expected) << id;
    }
}

} // namespace
