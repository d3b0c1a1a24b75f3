/*
 * Replays a recorded list of transfers through a state machine with two steps for each data word:
 * the ingress write, then the egress read. The current step fixes which frame the next transfer
 * must carry, and a mismatch aborts. The transfer's result then decides whether the step is done,
 * tried again or ends the message. Transfers past that end stay unread, so a caller must compare
 * pos with the list's size to catch surplus ones.
 */
#include "msg_reference.h"

#include "driver/pmd_access/pmd_wire.h"

namespace pmd_fuzz {
namespace {

// Every step of a message has this many attempts.
constexpr unsigned attempts_per_step = 5;

const std::vector<uint8_t> egress_header = {0x07, 0x01, 0x00, 0x00, 0x02, 0x98};

bool is_ingress_frame(const frame_bytes &frame, uint32_t word)
{
    uint8_t expected[10] = {0x07, 0x00, 0x00, 0x00, 0x02, 0x9C, 0, 0, 0, 0};
    put_be32(&expected[6], word);
    return frame.same(expected, sizeof expected);
}

} // namespace

unsigned msg_words(uint32_t id)
{
    if (id == 0 || id == 128)
        return 8;
    return id == 129 ? 1 : 0;
}

uint32_t ingress_word(uint8_t sync, unsigned seq, uint32_t id, uint16_t value)
{
    // Sync 1, seq 0, id 128 and value 0x1234 give 0xC0801234; with seq 1, bit 30 drops out and the
    // word is 0x81801234.
    return uint32_t{sync} << 31 | uint32_t{seq == 0} << 30 | (seq & 0x3Fu) << 24 | (id & 0xFFu) << 16 | value;
}

// words must be at least 1, since the end is found by seq + 1 == words. A get message never reads
// sent.
msg_outcome check_msg_transfers(uint32_t id, unsigned words, const uint16_t *sent, uint8_t sync,
                                const std::vector<transfer> &xs, size_t &pos)
{
    const bool is_set = id >= 128;
    msg_outcome out{-1, 1, std::vector<uint16_t>(words, 0)};
    unsigned seq = 0;
    unsigned failures = 0;
    bool waiting = false; // for the answer to word seq, once its ingress word went out
    for (;;) {
        PMD_FUZZ_CHECK(pos < xs.size(), "message %#x stopped after %zu transfers, at word %u %s", id, pos, seq,
                       waiting ? "waiting for its answer" : "before its ingress word");
        const transfer &t = xs[pos++];
        bool step_done = false;
        if (!waiting) {
            const uint32_t word = ingress_word(sync, seq, id, is_set ? sent[seq] : 0);
            PMD_FUZZ_CHECK(t.client == PMD_I2C_CLIENT_REG && !t.is_read && is_ingress_frame(t.frame, word),
                           "message %#x word %u: transfer %llu is %s %s, expected the ingress word %08x", id, seq,
                           (unsigned long long)t.call, t.is_read ? "a read" : "a write", hex(t.frame).c_str(), word);
            step_done = t.result == 10;
        } else {
            PMD_FUZZ_CHECK(t.client == PMD_I2C_CLIENT_REG && t.is_read && t.frame == egress_header && t.asked == 4,
                           "message %#x word %u: transfer %llu is %s %s, expected the egress read", id, seq,
                           (unsigned long long)t.call, t.is_read ? "a read" : "a write", hex(t.frame).c_str());
            if (t.result == 4) {
                const uint32_t answer = be32(t.answer.data());
                // An answer with the other sync bit costs an attempt even if its status bit is
                // set; the read is repeated with no new ingress write.
                if (answer >> PMD_MAILBOX_SYNC_SHIFT == sync) {
                    if (answer >> PMD_MAILBOX_STATUS_SHIFT & 1u) {
                        out.sync = 1; // an error answer ends the message at once
                        return out;
                    }
                    if ((answer >> PMD_MAILBOX_SEQ_SHIFT & PMD_MAILBOX_SEQ_MASK) == seq) {
                        out.got[seq] = static_cast<uint16_t>(answer & PMD_MAILBOX_VALUE_MASK);
                        step_done = true;
                    }
                }
            }
        }
        if (!step_done) {
            // The count restarts at each finished step, so one word can take five writes and then
            // five reads. The fifth failure in a row ends the message with sync 1.
            if (++failures == attempts_per_step) {
                out.sync = 1;
                return out;
            }
            continue;
        }
        failures = 0;
        if (!waiting) {
            waiting = true;
            continue;
        }
        if (seq + 1 == words) {
            out.result = 0;
            // Only a completed message flips the sync bit.
            out.sync = static_cast<uint8_t>(1 - sync);
            if (is_set)
                out.got.clear();
            return out;
        }
        seq++;
        waiting = false;
    }
}

} // namespace pmd_fuzz
