// pmd_msg_handler against a mailbox the input scripts word by word: every ingress write taken,
// failed or cut short, and every egress read failed, cut short, stale, a seq behind, an error
// code, the other sync, any word, or the answer itself. Each call's frames, result, data words
// and sync bit must be what the protocol's rules give for the answers the mailbox made, and the
// machine must be idle between calls.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "driver/pmd_access/pmd_wire.h"
#include "fuzz_board.h"
#include "fuzz_input.h"
#include "host/kernel_log.h"
#include "host/transport.h"
#include "msg_reference.h"

namespace {

using namespace pmd_fuzz;

// The mailbox of the input: it answers every mailbox transfer itself, so the chip never sees one.
struct scripted_mailbox {
    input_stream *in;
    uint32_t ingress = 0; // the word last taken
    uint32_t egress = 0;  // what the egress register holds

    int write(const host::i2c_transfer &x)
    {
        switch (in->byte() % 8) {
        case 0:
            return -1;
        case 1:
            return static_cast<int>(x.frame_len) - 1;
        default:
            ingress = be32(x.frame + PMD_FRAME_HEADER_LEN);
            return static_cast<int>(x.frame_len);
        }
    }

    int read(const host::i2c_transfer &x)
    {
        const uint32_t sync = ingress >> PMD_MAILBOX_SYNC_SHIFT;
        const uint32_t seq = ingress >> PMD_MAILBOX_SEQ_SHIFT & PMD_MAILBOX_SEQ_MASK;
        const uint32_t id = ingress >> PMD_MAILBOX_ID_SHIFT & PMD_MAILBOX_ID_MASK;
        const uint32_t same = sync << PMD_MAILBOX_SYNC_SHIFT | id << PMD_MAILBOX_ID_SHIFT;
        switch (in->byte() % 12) {
        case 0:
            return -1;
        case 1:
            put_be32(x.answer, egress);
            return 3;
        case 2: // still the word from before
            break;
        case 3: // the answer to the word before
            egress = same | ((seq - 1) & PMD_MAILBOX_SEQ_MASK) << PMD_MAILBOX_SEQ_SHIFT | in->u16();
            break;
        case 4: // an error code
            egress = same | 1u << PMD_MAILBOX_STATUS_SHIFT | seq << PMD_MAILBOX_SEQ_SHIFT | in->byte() % 9;
            break;
        case 5: // the other sync
            egress = (same ^ 1u << PMD_MAILBOX_SYNC_SHIFT) | seq << PMD_MAILBOX_SEQ_SHIFT | in->u16();
            break;
        case 6:
            egress = in->u32();
            break;
        default:
            egress = same | seq << PMD_MAILBOX_SEQ_SHIFT | in->u16();
            break;
        }
        put_be32(x.answer, egress);
        return 4;
    }
};

constexpr unsigned calls_max = 16; // more than enough for the machine's state to carry over

constexpr size_t room = 160; // words the caller has, more than any message fills
constexpr uint16_t untouched = 0xA55A;

uint32_t message_id(input_stream &in)
{
    const uint8_t pick = in.byte();
    if (pick < 80)
        return 0;
    if (pick < 150)
        return 128;
    if (pick < 220)
        return 129;
    if (pick < 240)
        return in.byte();
    return in.u32();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    input_stream in(data, size);
    input_begin();
    // The first byte: the driver's lines written up to debug, error, or (most often, as writing
    // them costs more than the rest of the input) none.
    const uint8_t logging = in.byte() % 8;
    set_log_level(logging == 0 ? host::log_level_debug : logging == 1 ? host::log_level_error : host::log_level_off);
    scripted_mailbox mailbox{&in};
    const int hook = host::transport_add_hook([&mailbox](const host::i2c_transfer &x, const std::function<int()> &pass_on) {
        if (x.client == PMD_I2C_CLIENT_REG && x.frame_len >= PMD_FRAME_HEADER_LEN) {
            const uint32_t offset = be32(x.frame + 2);
            if (!x.is_read && offset == PMD_CPU_INGRESS_MAIL_BOX_ADDR && x.frame_len == PMD_FRAME_HEADER_LEN + 4)
                return mailbox.write(x);
            if (x.is_read && offset == PMD_CPU_EGRESS_MAIL_BOX_ADDR && x.answer_len == 4)
                return mailbox.read(x);
        }
        return pass_on();
    });

    uint8_t sync = 1;
    for (unsigned call = 0; call < calls_max && !in.empty(); call++) {
        const uint32_t id = message_id(in);
        const unsigned words = id < 130 ? msg_words(id) : 0;
        const bool is_set = id >= 128;
        const uint8_t shape = in.byte();
        const uint16_t length = shape < 200 ? static_cast<uint16_t>(2 * words) : in.u16();
        std::array<uint16_t, room> buffer;
        buffer.fill(untouched);
        if (is_set) {
            for (size_t i = 0; i < words + 2 && i < room; i++)
                buffer[i] = in.u16();
        }
        const std::array<uint16_t, room> before = buffer;

        const int rc = module_msg_handler(id, buffer.data(), length);
        const auto &xs = take_transfers();
        msg_outcome expected{-1, sync, {}};
        size_t pos = 0;
        if (words != 0 && (!is_set || length == 2 * words))
            expected = check_msg_transfers(id, words, before.data(), sync, xs, pos);
        static const bool trace = std::getenv("PMD_FUZZ_TRACE") != nullptr;
        if (trace)
            std::fprintf(stderr, "message %#x length %u: %d, %zu transfers\n", id, length, rc, xs.size());
        PMD_FUZZ_CHECK(pos == xs.size(), "message %#x made %zu transfers, the rules allow %zu", id, xs.size(), pos);
        PMD_FUZZ_CHECK(rc == expected.result, "message %#x returned %d, expected %d", id, rc, expected.result);
        for (size_t i = 0; i < room; i++) {
            if (!is_set && i < words) {
                if (rc == 0)
                    PMD_FUZZ_CHECK(buffer[i] == expected.got[i], "message %#x word %zu is %04x, the answer was %04x", id,
                                   i, buffer[i], expected.got[i]);
                continue;
            }
            PMD_FUZZ_CHECK(buffer[i] == before[i], "message %#x changed word %zu of the caller's data", id, i);
        }
        sync = expected.sync;
        check_idle_module(sync, "a message");
    }
    host::transport_remove_hook(hook);
    input_end();
    return 0;
}
