// Whole message transactions against the PMD model's firmware, through the loaded module's
// pmd_msg_handler: the frames of each exchange, every line of the state machine, what the data
// words and the protocol's state are afterwards, and how stale, lagging, failing and erring
// answers use up or spend each step's five attempts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/messaging/pmd_msg.h"
#include "host/kernel_log.h"
#include "host/transport.h"
#include "model/pmd_model.h"
#include "host/board.h"
#include "tests/support/driver_fixture.h"

namespace {

using namespace pmd_test;
using strings = std::vector<std::string>;

std::string printed(const char *format, unsigned a = 0, unsigned b = 0, unsigned c = 0)
{
    char text[128];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

// A mailbox word's fields as the lines show them.
std::string word_fields(uint32_t w)
{
    char text[96];
    std::snprintf(text, sizeof text, "%x (sync %u status %u seq %u id %x value %x)", w, w >> 31, w >> 30 & 1, w >> 24 & 0x3F,
                  w >> 16 & 0xFF, w & 0xFFFF);
    return text;
}

uint32_t word(unsigned sync, unsigned status, unsigned seq, unsigned id, unsigned value)
{
    return sync << 31 | status << 30 | seq << 24 | id << 16 | value;
}

std::string ingress_frame(uint32_t w) { return printed("W 0 07000000029c%08x 10", w); }
std::string egress_frame(uint32_t w) { return printed("R 0 070100000298 4 4 %08x", w); }

// The lines, one function per step of the machine.
std::string begin(unsigned id, unsigned words, unsigned sync)
{
    return dbg("pmd_msg_handler", printed(",msg id %x msg transactions %d sync %d  \n", id, words, sync));
}
std::string state(const char *name) { return dbg("pmd_msg_handler", std::string("msg state ") + name + " \n"); }
std::string reset() { return dbg("reset_retries", "\n"); }
std::string ingress(uint32_t w, int rc = 0)
{
    return transfer_line(false, "REG", 0x29c, 4) +
           (rc == 0 ? "" : err("pmd_dev_i2c_op", "Error in write operation to PMD\n")) +
           dbg("set_ingress_mailbox", "mailbox reg = " + word_fields(w) + ". error = " + std::to_string(rc) + "\n");
}
std::string egress(uint32_t w)
{
    return transfer_line(true, "REG", 0x298, 4) + dbg("get_egress_mailbox", "mailbox = " + word_fields(w) + ". error = 0\n");
}
std::string seq(unsigned s, unsigned len) { return dbg("process_pmd_msg", printed("Seq  %d len %d \n", s, len)); }
std::string retries(unsigned counter) { return dbg("set_retries", printed(" retries_set_flag 1 retries_counter %d \n", counter)); }
std::string next_sync(unsigned sync) { return reset() + dbg("finish_msg", printed("Next sync_bit = %d \n", sync)); }
std::string abandoned(unsigned in_state)
{
    return reset() + err("abort_msg", " Msg transaction failed \n") +
           dbg("pmd_msg_handler", printed("Failed in msg state %d \n", in_state));
}

// One data word exchanged at the first attempt, with the lines of the state it starts in.
std::string exchange(uint32_t sent, uint32_t answer, unsigned len)
{
    const unsigned s = sent >> 24 & 0x3F;
    return state(s == 0 ? "init" : "send") + ingress(sent) + reset() + state("read") + egress(answer) + seq(s, len) +
           (s == len - 1 ? next_sync(1 - (sent >> 31)) : reset());
}

class pmd_msg_test : public driver_test {
protected:
    void SetUp() override
    {
        boot();
        handler = symbol<decltype(::pmd_msg_handler)>("pmd_msg_handler");
        forget_so_far();
    }

    void forget_so_far()
    {
        host::log_clear();
        seen_ = trace().size();
    }
    strings bus() const
    {
        const strings all = trace();
        return {all.begin() + static_cast<long>(seen_), all.end()};
    }
    pmd_model &pmd() { return host::board_pmd(); }

    uint8_t sync_bit() { return *symbol<uint8_t>("sync_bit"); }
    // msg_state, retries_set_flag and retries_counter, which every call leaves at 0.
    std::string machine()
    {
        return printed("state %d flag %d counter %d", static_cast<unsigned>(*symbol<int>("msg_state")),
                       static_cast<unsigned>(*symbol<int>("retries_set_flag")),
                       static_cast<unsigned>(*symbol<int>("retries_counter")));
    }

    // A get of the parameter block: 0 or -1, the words in data.
    int get_params(std::vector<uint16_t> &data)
    {
        data.assign(150, 0xEEEE);
        return handler(0, data.data(), 300);
    }

    decltype(&::pmd_msg_handler) handler = nullptr;
    size_t seen_ = 0;
};

const std::vector<uint16_t> params = {0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666, 0x7777, 0x8888};

TEST_F(pmd_msg_test, GetOfTheParameterBlockIsSixteenTransfersAlternating)
{
    pmd().set_firmware_params(params);
    std::vector<uint16_t> data;
    ASSERT_EQ(sync_bit(), 1);
    EXPECT_EQ(get_params(data), 0);

    strings frames;
    std::string lines = begin(0, 8, 1);
    for (unsigned s = 0; s < 8; s++) {
        const uint32_t sent = word(1, s == 0, s, 0, 0);
        const uint32_t answer = word(1, 0, s, 0, params[s]);
        frames.push_back(ingress_frame(sent));
        frames.push_back(egress_frame(answer));
        lines += exchange(sent, answer, 8);
    }
    EXPECT_EQ(bus(), frames);
    EXPECT_EQ(log_text(), lines);
    EXPECT_EQ(std::vector<uint16_t>(data.begin(), data.begin() + 8), params);
    EXPECT_EQ(data[8], 0xEEEE);
    EXPECT_EQ(sync_bit(), 0);
    EXPECT_EQ(machine(), "state 0 flag 0 counter 0");

    // The next one carries sync 0, and the last answer left over (sync 1) is no answer to it.
    forget_so_far();
    EXPECT_EQ(get_params(data), 0);
    EXPECT_EQ(bus().front(), ingress_frame(word(0, 1, 0, 0, 0)));
    EXPECT_EQ(bus().size(), 16u);
    EXPECT_EQ(sync_bit(), 1);
}

// Set messages send their words, and the firmware keeps them: a get reads them back.
TEST_F(pmd_msg_test, SetMessagesSendTheirWordsAndNeedTheirExactLength)
{
    uint16_t control = 0xBEEF;
    EXPECT_EQ(handler(129, &control, 2), 0);
    EXPECT_EQ(bus(), (strings{ingress_frame(word(1, 1, 0, 0x81, 0xBEEF)), egress_frame(word(1, 0, 0, 0x81, 0))}));
    EXPECT_EQ(log_text(), begin(0x81, 1, 1) + exchange(word(1, 1, 0, 0x81, 0xBEEF), word(1, 0, 0, 0x81, 0), 1));
    EXPECT_EQ(pmd().firmware_control(), 0xBEEF);
    EXPECT_EQ(sync_bit(), 0);

    forget_so_far();
    std::vector<uint16_t> block = params;
    EXPECT_EQ(handler(128, block.data(), 16), 0);
    EXPECT_EQ(bus().size(), 16u);
    EXPECT_EQ(bus()[2], ingress_frame(word(0, 0, 1, 0x80, 0x2222)));
    EXPECT_EQ(pmd().firmware_params(), params);
    std::vector<uint16_t> data;
    EXPECT_EQ(get_params(data), 0);
    EXPECT_EQ(std::vector<uint16_t>(data.begin(), data.begin() + 8), params);
}

// Refused before any traffic, with the protocol's state as it was; a get's length is not looked at.
TEST_F(pmd_msg_test, RequestsRefusedBeforeAnyTraffic)
{
    struct refused_case {
        uint32_t id;
        uint16_t length;
        std::string lines;
    };
    const refused_case cases[] = {
        {129, 4, begin(0x81, 1, 1) + dbg("pmd_msg_handler", ",Wrong msg len. Expecting 2 \n")},
        {129, 0, begin(0x81, 1, 1) + dbg("pmd_msg_handler", ",Wrong msg len. Expecting 2 \n")},
        {128, 300, begin(0x80, 8, 1) + dbg("pmd_msg_handler", ",Wrong msg len. Expecting 16 \n")},
        {1, 2, begin(1, 0, 1) + dbg("pmd_msg_handler", ",msg len is not yet defined \n")},
        {127, 2, begin(0x7f, 0, 1) + dbg("pmd_msg_handler", ",msg len is not yet defined \n")},
        {130, 2, err("pmd_msg_handler", ",Wrong msg id 82 \n")},
        {0xFFFFFFFF, 2, err("pmd_msg_handler", ",Wrong msg id ffffffff \n")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        forget_so_far();
        uint16_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        EXPECT_EQ(handler(c.id, data, c.length), -1);
        EXPECT_EQ(log_text(), c.lines);
        EXPECT_TRUE(bus().empty());
        EXPECT_EQ(sync_bit(), 1);
        EXPECT_EQ(machine(), "state 0 flag 0 counter 0");
    }
    std::vector<uint16_t> data(8);
    EXPECT_EQ(handler(0, data.data(), 0), 0);
}

// An egress word still stale at the fifth read ends the transaction; sync goes back to 1.
TEST_F(pmd_msg_test, StaleAnswerFiveTimesAbandonsTheTransaction)
{
    std::vector<uint16_t> data;
    ASSERT_EQ(get_params(data), 0);
    ASSERT_EQ(sync_bit(), 0);
    pmd().set(&pmd_chip_settings::mailbox_stale, 5);
    forget_so_far();

    EXPECT_EQ(get_params(data), -1);
    const uint32_t left_over = word(1, 0, 7, 0, 0);
    strings frames = {ingress_frame(word(0, 1, 0, 0, 0))};
    std::string lines = begin(0, 8, 0) + state("init") + ingress(word(0, 1, 0, 0, 0)) + reset();
    for (unsigned attempt = 1; attempt <= 5; attempt++) {
        frames.push_back(egress_frame(left_over));
        lines += state("read") + egress(left_over) + dbg("process_pmd_msg", "Sync mismatch. Expected = 0 \n") +
                 (attempt < 5 ? retries(4 - attempt) : reset() + abandoned(1));
    }
    EXPECT_EQ(bus(), frames);
    EXPECT_EQ(log_text(), lines);
    EXPECT_EQ(sync_bit(), 1);
    EXPECT_EQ(machine(), "state 0 flag 0 counter 0");
}

// Four failures and then a success, in every step: each success clears the budget, so the
// transaction completes. Here ingress writes fail on the bus and answers are stale, one after
// the other.
TEST_F(pmd_msg_test, FourFailuresInEveryStepDoNotAbandon)
{
    pmd().set_firmware_params(params);
    pmd().set(&pmd_chip_settings::mailbox_stale, 4);
    const uint64_t first = host::transport_get_stats().calls + 1;
    const int hook = host::transport_add_hook([first](const host::i2c_transfer &t, const std::function<int()> &pass_on) {
        return t.call >= first && t.call < first + 4 ? -1 : pass_on();
    });
    std::vector<uint16_t> data;
    EXPECT_EQ(get_params(data), 0);
    host::transport_remove_hook(hook);

    EXPECT_EQ(std::vector<uint16_t>(data.begin(), data.begin() + 8), params);
    EXPECT_EQ(bus().size(), 4u + 8u * 6u);
    EXPECT_EQ(sync_bit(), 0);
    const std::string failed_write = ingress(word(1, 1, 0, 0, 0), -1) + dbg("process_host_msg", "i2c transaction failed \n");
    const std::string log = log_text();
    EXPECT_EQ(log.substr(0, (begin(0, 8, 1) + state("init") + failed_write + retries(3)).size()),
              begin(0, 8, 1) + state("init") + failed_write + retries(3));
    EXPECT_NE(log.find(failed_write + retries(0) + state("init") + ingress(word(1, 1, 0, 0, 0)) + reset()),
              std::string::npos);
    EXPECT_EQ(log.find("Msg transaction failed"), std::string::npos);

    // A fifth failure in a row is one too many, here in the first step.
    const uint64_t next = host::transport_get_stats().calls + 1;
    host::transport_add_hook([next](const host::i2c_transfer &t, const std::function<int()> &pass_on) {
        return t.call >= next && t.call < next + 5 ? -1 : pass_on();
    });
    forget_so_far();
    EXPECT_EQ(get_params(data), -1);
    EXPECT_EQ(bus().size(), 5u);
    const std::string tail = dbg("process_host_msg", "i2c transaction failed \n") + reset() + abandoned(0);
    EXPECT_EQ(log_text().substr(log_text().size() - tail.size()), tail);
    EXPECT_EQ(sync_bit(), 1);
}

// Answers carrying the previous word's seq are repeats of the read; the right seq on the third
// read is taken, and the next word starts with a full budget.
TEST_F(pmd_msg_test, LaggingSeqIsReadAgainUntilItIsRight)
{
    pmd().set_firmware_params(params);
    pmd().set(&pmd_chip_settings::mailbox_seq_lag, 2);
    std::vector<uint16_t> data;
    EXPECT_EQ(get_params(data), 0);
    EXPECT_EQ(std::vector<uint16_t>(data.begin(), data.begin() + 8), params);
    EXPECT_EQ(bus().size(), 8u * 4u);

    const strings frames = bus();
    const uint32_t lagging = word(1, 0, 2, 0, params[3]);
    EXPECT_EQ(strings(frames.begin() + 12, frames.begin() + 16),
              (strings{ingress_frame(word(1, 0, 3, 0, 0)), egress_frame(lagging), egress_frame(lagging),
                       egress_frame(word(1, 0, 3, 0, params[3]))}));
    const std::string mismatch = dbg("process_pmd_msg", "Seq mismatch. Expected = 3 received 2 \n");
    const std::string word3 = state("send") + ingress(word(1, 0, 3, 0, 0)) + reset() + state("read") + egress(lagging) +
                              seq(2, 8) + mismatch + retries(3) + state("read") + egress(lagging) + seq(2, 8) +
                              mismatch + retries(2) + state("read") + egress(word(1, 0, 3, 0, params[3])) + seq(3, 8) +
                              reset() + state("send");
    EXPECT_NE(log_text().find(word3), std::string::npos);
    EXPECT_EQ(sync_bit(), 0);
}

// The firmware's error is never repeated: its line, the transaction abandoned, sync back to 1.
TEST_F(pmd_msg_test, FirmwareErrorAbandonsAtOnceWithItsLine)
{
    const struct {
        uint16_t code;
        const char *line;
    } codes[] = {
        {1, "bad parameters error \n"},          {2, "sync mismatch error \n"},
        {3, "unknown msg error \n"},             {4, "Wrong Sequence number received \n"},
        {5, "msg error is out of range \n"},     {6, "msg ID mismatch \n"},
        {0, "msg error is out of range \n"},     {7, "msg error is out of range \n"},
        {0xFFFF, "msg error is out of range \n"},
    };
    for (const auto &c : codes) {
        SCOPED_TRACE(c.code);
        std::vector<uint16_t> data;
        pmd().set(&pmd_chip_settings::mailbox_error_on, 0);
        ASSERT_EQ(get_params(data), 0);
        ASSERT_EQ(sync_bit(), 0);
        pmd().set(&pmd_chip_settings::mailbox_error_code, c.code);
        pmd().set(&pmd_chip_settings::mailbox_error_word, 2);
        pmd().set(&pmd_chip_settings::mailbox_error_on, 1);
        forget_so_far();

        EXPECT_EQ(get_params(data), -1);
        const uint32_t answer = word(0, 1, 2, 0, c.code);
        const strings frames = bus();
        ASSERT_EQ(frames.size(), 6u);
        EXPECT_EQ(frames[5], egress_frame(answer));
        const std::string tail = egress(answer) + dbg("process_pmd_msg", c.line) + abandoned(1);
        const std::string log = log_text();
        ASSERT_GE(log.size(), tail.size());
        EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
        EXPECT_EQ(sync_bit(), 1);
        EXPECT_EQ(machine(), "state 0 flag 0 counter 0");
    }
}

} // namespace
