// The message protocol as the host must drive it, written from its rules and not from the
// driver: given the transfers one message made and what each brought back, it checks every frame
// the driver sent and tells what the message's result, data words and sync bit must be.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_board.h"

namespace pmd_fuzz {

// Data words of a message id, 0 for one that cannot be sent.
unsigned msg_words(uint32_t id);

// What a message must have come to.
struct msg_outcome {
    int result;
    uint8_t sync;               // the sync bit afterwards
    std::vector<uint16_t> got;  // a get message's words, when it succeeded
};

// Walks `xs` from `pos` for one message of `id` (with its `words` data words, sent from `sent`
// for a set message) started with sync bit `sync`, aborting at the first frame the rules do not
// allow or when the driver stopped short; pos ends past the message's last transfer.
msg_outcome check_msg_transfers(uint32_t id, unsigned words, const uint16_t *sent, uint8_t sync,
                                const std::vector<transfer> &xs, size_t &pos);

// The ingress word the host writes for word `seq`.
uint32_t ingress_word(uint8_t sync, unsigned seq, uint32_t id, uint16_t value);

} // namespace pmd_fuzz
