// What every fuzz target shares: a fresh board and a freshly loaded driver for each input, every
// transfer the driver made as the driver saw it, the protocol and lock state read out of the
// loaded module, and the abort that turns a broken expectation into a crash libFuzzer reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/pmd_access/pmd_wire.h"
#include "host/board_profile.h"
#include "tests/support/hex_text.h"

namespace pmd_fuzz {

// Writes the broken expectation to stderr and aborts, so that libFuzzer keeps the input.
[[noreturn]] void broken(const char *format, ...) __attribute__((format(printf, 1, 2)));

#define PMD_FUZZ_CHECK(cond, ...)                                                                  \
    do {                                                                                           \
        if (!(cond))                                                                               \
            ::pmd_fuzz::broken(__VA_ARGS__);                                                       \
    } while (0)

// One transport call as the driver got it back: the frame it sent, the result, and for a read
// the bytes of the answer the driver was given (result of them).
struct transfer {
    uint64_t call;
    uint8_t client;
    bool is_read;
    std::vector<uint8_t> frame;  // a write's header and payload, a read's header
    size_t asked = 0;            // a read's data length
    int result = 0;
    std::vector<uint8_t> answer; // a read's bytes that reached the driver
};

// The firmware image each board starts with: one 16-byte chunk, not all zero.
const std::vector<uint8_t> &start_firmware();

// Starts a fresh board (its root emptied, the start firmware installed, no calibration file) with
// a recorder of transfers in front of the chip. Any board of the previous input is stopped.
void board_begin(const host::board_profile &profile = {});
// insmod; true when the driver came up.
bool driver_load();
// rmmod, which must succeed and leave nothing behind.
void driver_unload();
bool driver_loaded();
// Unloads a loaded driver (with the same checks) and stops the board; the driver's coverage of
// the input stays where libFuzzer reads it.
void board_end();

// The transfers since the last take.
std::vector<transfer> take_transfers();
uint64_t transport_calls();

// A file of the board, whole, and whether it is there.
bool read_board_file(const char *board_path, std::vector<uint8_t> &bytes);
void write_board_file(const char *board_path, const std::vector<uint8_t> &bytes);

// The loaded module's state between requests: pmd_lock not held, msg_state 0, the retry budget
// clear, sync_bit 0 or 1 and equal to `sync`. Aborts otherwise.
void check_idle_module(uint8_t sync, const char *after);
// The module's register-file image.
std::vector<uint8_t> module_reg_image();
// pmd_msg_handler of the loaded module.
int module_msg_handler(uint32_t id, uint16_t *data, uint16_t length);

// Big-endian words as the wire carries them.
inline uint32_t be32(const uint8_t *p)
{
    return pmd_wire_get_be32(p);
}
inline void put_be32(uint8_t *p, uint32_t v)
{
    pmd_wire_put_be32(p, v);
}
using pmd_test::hex;

} // namespace pmd_fuzz
