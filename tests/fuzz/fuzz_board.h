// What every fuzz target shares: one board and one loaded driver for all the inputs of a run, put
// back before each input to the state its first load left; every transfer the driver made as the
// driver saw it; the protocol and lock state read out of the loaded module; the checks at each
// input's end that it left nothing behind; and the abort that turns a broken expectation into a
// crash libFuzzer reports.
//
// An input that unloads or loads the driver gets a real rmmod and insmod, with every check the
// loader makes; one that leaves it unloaded has it loaded again before the next input. Otherwise
// the driver stays loaded, and what an input can change is put back: the chip's state (its
// registers, memories and settings), the transport's faults, the two files (when a call of the
// input changed a file), the driver's sync bit and its register-file image, which is what a load
// from those files would hold. The board's root lies in memory (/dev/shm where it is there), so
// that a store pays no disk's sync.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "driver/pmd_access/pmd_wire.h"
#include "driver/regfile/pmd_file.h"
#include "fuzz_check.h"
#include "tests/support/hex_text.h"

namespace pmd_fuzz {


// The bytes of a frame or an answer, held in place: a request's transfers are recorded with no
// allocation each (a frame is a header and at most a request's 300 bytes).
class frame_bytes {
public:
    static constexpr size_t room = PMD_FRAME_HEADER_LEN + 300;
    frame_bytes() = default;
    frame_bytes(const uint8_t *bytes, size_t n);
    size_t size() const { return n_; }
    const uint8_t *data() const { return bytes_; }
    const uint8_t *begin() const { return bytes_; }
    const uint8_t *end() const { return bytes_ + n_; }
    bool same(const uint8_t *bytes, size_t n) const;
    bool operator==(const std::vector<uint8_t> &other) const { return same(other.data(), other.size()); }
    std::vector<uint8_t> vec() const { return {begin(), end()}; }

private:
    size_t n_ = 0;
    uint8_t bytes_[room];
};

// One transport call as the driver got it back: the frame it sent, the result, and for a read
// the bytes of the answer the driver was given (result of them).
struct transfer {
    uint64_t call;
    uint8_t client;
    bool is_read;
    frame_bytes frame;  // a write's header and payload, a read's header
    size_t asked = 0;   // a read's data length
    int result = 0;
    frame_bytes answer; // a read's bytes that reached the driver
};

// The firmware image the board starts with: one 16-byte chunk, not all zero.
const std::vector<uint8_t> &start_firmware();

// Before each input: the first call boots the board (its root fresh, the start firmware
// installed, no calibration file) and loads the driver; every call puts back what the last input
// changed, and loads the driver again where the last input left it unloaded. The driver is then
// loaded and idle, with the sync bit 1, the calibration file of 284 zero bytes and the image as
// it; no transfer is recorded, no fault is set, and the log facility writes none of the driver's
// lines (set_log_level).
void input_begin();
// The level up to which the log facility writes the driver's lines, as host/kernel_log.h numbers
// them (off, error, debug): an input chooses, since formatting every line costs more than the
// rest of most inputs, and whether a line is written never changes what the driver does.
void set_log_level(int level);
// After each input: the driver's coverage handed to libFuzzer, and the checks that the input
// left nothing behind: no descriptor, user mapping, open file or held path, no allocation past
// those of the load, the alarm answered, and with the driver loaded, the driver idle and its one
// timer pending. Aborts otherwise.
void input_end();

// insmod; true when the driver came up.
bool driver_load();
// rmmod, which must succeed and leave nothing behind.
void driver_unload();
bool driver_loaded();

// The transfers since the last take, valid until the next one: the list taken and the list being
// recorded swap places, so that a run allocates them once, not a list at every take (a transfer
// holds its frame and answer in place, and an allocation of a list's size costs a sanitized
// build more than a request).
const std::vector<transfer> &take_transfers();
uint64_t transport_calls();

// A file of the board, whole, and whether it is there.
bool read_board_file(const char *board_path, std::vector<uint8_t> &bytes);
void write_board_file(const char *board_path, const std::vector<uint8_t> &bytes);
// The board's two files: the calibration file and the firmware image file.
inline const char *const board_files[2] = {PMD_REG_FILE_PATH, PMD_FW_IMAGE_PATH};
// Which of board_files a call since the last ask could have changed, bit i for board_files[i]: a
// write, a rename, an unlink, a change of mode or owner, or an open that creates or truncates, at
// a name in the file's directory (both files for a name elsewhere, or with ".", ".." or "//" in
// it). A file needs reading only then: the driver reaches the files through those calls alone,
// and the board's root holds no links, which nothing here and no call of the driver's makes.
unsigned files_touched();

// The loaded module's state between requests: pmd_lock not held, msg_state 0, the retry budget
// clear, sync_bit 0 or 1 and equal to `sync`. Aborts otherwise.
void check_idle_module(uint8_t sync, const char *after);
// The module's register-file image, where the module holds it (valid while it stays loaded).
std::span<const uint8_t> module_reg_image();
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
inline std::string hex(const frame_bytes &bytes)
{
    return pmd_test::hex(bytes.vec());
}

} // namespace pmd_fuzz
