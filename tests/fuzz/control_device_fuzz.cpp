// laser_dev as a user program meets it, driven by a byte stream decoded into steps: requests of
// any command number with any record, user mappings that are whole, short or missing and any
// data; loads and unloads; alarms; clock ticks; and the transport's and the chip's faults
// switched on and off between them.
//
// Every request is checked against what it must do, worked out here from the commands' rules and
// from what the chip answered on the bus: the result, every frame, the bytes the user gets (and
// no other user byte changed), the board's two files and the register-file image, pmd_lock free,
// msg_state 0 and sync_bit 0 or 1 afterwards; every unload must leave nothing behind.
#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "driver/control/pmd_ioctl.h"
#include "driver/pmd_access/pmd_wire.h"
#include "driver/regfile/pmd_file.h"
#include "fuzz_board.h"
#include "fuzz_input.h"
#include "host/board.h"
#include "host/chrdev.h"
#include "host/file_table.h"
#include "host/clock.h"
#include "host/kernel_log.h"
#include "host/transport.h"
#include "host/user_space.h"
#include "model/pmd_model.h"
#include "model/pmd_register_map.h"
#include "msg_reference.h"
#include "tests/control/command_cases.h"

namespace {

using namespace pmd_fuzz;
using bytes = std::vector<uint8_t>;

constexpr size_t reg_file_bytes = 284;
constexpr size_t guard = 16;       // bytes on each side of a user buffer that no command may touch
constexpr uint8_t guard_fill = 0xE5;

// Every command, in number order (pmd_ioctl.h's list); command_cases says what each does.
#define PMD_FUZZ_COMMAND(name) name,
constexpr unsigned int command_numbers[] = {PMD_IOCTL_EACH(PMD_FUZZ_COMMAND)};
#undef PMD_FUZZ_COMMAND
static_assert(std::size(command_numbers) == PMD_IOCTL_COUNT);

// memcpy, for a count that may be 0 with an empty vector's data() as either end.
void copy_bytes(void *to, const void *from, size_t n)
{
    // An empty vector's data() may be null, and memcpy with a null pointer is undefined even for 0
    // bytes.
    if (n != 0)
        std::memcpy(to, from, n);
}

// What the test knows the board must hold.
struct expected_board {
    bool loaded = false;
    bytes image;                 // the register-file image while loaded
    std::optional<bytes> files[2]; // the calibration file and the firmware image file
    uint8_t sync = 1;
    unsigned files_changed = 0;  // files[i] changed since last held against the board's (bit i)
    uint64_t fail_call = 0;      // transport faults now set, by call number
    uint64_t short_call = 0;
    bool readback_corrupt = false;
    host::device_fd fd;
};

// A file is read only where a file call could have changed it or it should have changed.
void check_files(expected_board &b, const char *after)
{
    const unsigned to_read = files_touched() | b.files_changed;
    for (int i = 0; i < 2; i++) {
        if ((to_read & (1u << i)) == 0)
            continue;
        bytes now;
        const bool there = read_board_file(board_files[i], now);
        PMD_FUZZ_CHECK(there == b.files[i].has_value(), "%s is %s after %s", board_files[i],
                       there ? "there" : "missing", after);
        PMD_FUZZ_CHECK(!there || now == *b.files[i], "%s holds %s after %s, expected %s", board_files[i],
                       hex(now).c_str(), after, hex(*b.files[i]).c_str());
    }
    b.files_changed = 0;
    if (b.loaded) {
        const auto image = module_reg_image();
        PMD_FUZZ_CHECK(std::ranges::equal(image, b.image), "the register-file image is %s after %s, expected %s",
                       hex(bytes(image.begin(), image.end())).c_str(), after, hex(b.image).c_str());
    }
}

// The result the transport gives the driver for a frame the chip takes or refuses, with the
// faults that are set.
int transport_result(const expected_board &b, uint64_t call, int chip_result)
{
    // Tested first, so the failure wins if both faults name the same call.
    if (call == b.fail_call)
        return -1;
    // A positive result is cut by one, so 10 becomes 9, while 0 and a refusal of -1 stay as they
    // are.
    if (call == b.short_call && chip_result > 0)
        return chip_result - 1;
    return chip_result;
}

// The offset must be a multiple of 4 but the length need not be, and a transfer may run right up
// to the end: in a memory of 1024 bytes, 4 bytes at 1020 are taken and 5 are refused.
bool chip_takes(uint8_t client, uint32_t offset, size_t len)
{
    const size_t size = client == PMD_I2C_CLIENT_REG    ? pmd_model::reg_size
                        : client == PMD_I2C_CLIENT_IRAM ? pmd_model::iram_size
                        : client == PMD_I2C_CLIENT_DRAM ? pmd_model::dram_size
                                                        : 0;
    // Without size != 0 an unknown client would pass with offset 0 and length 0, as 0 + 0 <= 0
    // holds.
    return size != 0 && offset % 4 == 0 && offset + len <= size && !host::board_pmd().in_reset();
}

// The offset goes out high byte first, so 0x1234 ends the header with 0x12, 0x34.
bytes frame_header(bool is_read, uint16_t offset)
{
    return {PMD_FRAME_START, static_cast<uint8_t>(is_read ? PMD_FRAME_DIR_READ : PMD_FRAME_DIR_WRITE), 0, 0,
            static_cast<uint8_t>(offset >> 8), static_cast<uint8_t>(offset)};
}

// Checks transfer xs[pos] is the one pmd_dev_i2c_op must make, and returns whether it succeeded.
bool check_transfer(const expected_board &b, const std::vector<transfer> &xs, size_t &pos, uint8_t client,
                    uint16_t offset, const uint8_t *payload, size_t len, bool is_read, const char *what)
{
    PMD_FUZZ_CHECK(pos < xs.size(), "%s: no transfer, expected a %s of %zu bytes at %#x", what,
                   is_read ? "read" : "write", len, offset);
    // Moving pos on marks the transfer as accounted for. Callers find its answer at xs[pos - 1],
    // and request() ends by requiring that no transfer is left over.
    const transfer &t = xs[pos++];
    bytes frame = frame_header(is_read, offset);
    if (!is_read)
        frame.insert(frame.end(), payload, payload + len);
    PMD_FUZZ_CHECK(t.client == client && t.is_read == is_read && t.frame == frame && (!is_read || t.asked == len),
                   "%s: transfer %llu is client %u %s %s, expected client %u %s", what, (unsigned long long)t.call,
                   t.client, t.is_read ? "R" : "W", hex(t.frame).c_str(), client, hex(frame).c_str());
    // A read's result counts data bytes alone, but a write's counts the header too.
    const int full = static_cast<int>(is_read ? len : len + PMD_FRAME_HEADER_LEN);
    const int expected = transport_result(b, t.call, chip_takes(client, offset, len) ? full : -1);
    PMD_FUZZ_CHECK(t.result == expected, "%s: the chip and transport gave %d for call %llu, expected %d", what,
                   t.result, (unsigned long long)t.call, expected);
    // A short transfer counts as failed just like a refused one, even where its result is
    // positive.
    return t.result == full;
}

// Adds up big-endian 16-bit words: the bytes 10 32 54 76 (hex) give 0x1032 + 0x5476 = 0x64A8. An
// odd last byte is left out, and swapped words give the same sum, so different data can still
// match.
uint32_t download_sum(const uint8_t *p, size_t len)
{
    uint32_t sum = 0;
    // Written as i + 1 < len because len - 1 would wrap round for a length of 0.
    for (size_t i = 0; i + 1 < len; i += 2)
        sum += uint32_t{p[i]} << 8 | p[i + 1];
    return sum;
}

// A download's transfers and result, from the image file as it is now.
int check_download(const expected_board &b, const std::vector<transfer> &xs, size_t &pos)
{
    // With no image file the download fails before it reaches the bus. pos stays put, so any
    // transfer made breaks the final count in request().
    if (!b.files[1])
        return -1;
    const size_t length = b.files[1]->size() & 0xFFFFu;
    bytes image(*b.files[1]);
    // Rounded up to whole words with zeros: 18 bytes become 20, sent as chunks of 16 and 4.
    image.resize((length + 3) / 4 * 4, 0);
    int result = 0;
    // The loop ends after the first chunk below 16 bytes, which may be empty. If all goes well,
    // the 16-byte start firmware therefore takes four transfers: a write and a read-back of 16
    // bytes at 0, then the same pair with 0 bytes at 16.
    for (size_t o = 0;; o += 16) {
        const size_t c = std::min<size_t>(16, image.size() - o);
        const uint16_t at = static_cast<uint16_t>(o);
        if (!check_transfer(b, xs, pos, PMD_I2C_CLIENT_IRAM, at, image.data() + o, c, false, "download write"))
            return -1;
        if (!check_transfer(b, xs, pos, PMD_I2C_CLIENT_IRAM, at, nullptr, c, true, "download read-back"))
            return -1;
        // A wrong sum spoils the result but the remaining chunks are still sent, whereas a failed
        // transfer above ends the download at once.
        if (download_sum(xs[pos - 1].answer.data(), c) != download_sum(image.data() + o, c))
            result = -1;
        if (c < 16)
            return result;
    }
}

// The register a REG offset names, as its word's offset in the calibration file; -1 for none.
int reg_file_offset(uint16_t address)
{
    const auto *reg = pmd_model::register_at(address);
    if (reg == nullptr)
        return -1;
    if (std::strcmp(reg->block, "LD_LIA") == 0)
        return static_cast<int>(address - pmd_map::base::LD_LIA);
    // A register outside LD_LIA is taken as one of CRT, whose words follow from 0xF0: one that is
    // 8 bytes into CRT is at 0xF8.
    return static_cast<int>(0xF0 + address - pmd_map::base::CRT);
}

// One user buffer: mapped bytes with guards round them, or an address with nothing behind it.
struct user_buffer {
    // The buffer and its guards, held in place: at most a request's data and the guards.
    std::array<uint8_t, PMD_IOCTL_DATA_MAX + 2 * guard> area;
    size_t size = 0;
    size_t mapped = 0;  // bytes of the buffer that are mapped, from its start
    uint32_t address = 0;

    user_buffer(size_t n, size_t m, uint32_t unmapped_at) : size(n), mapped(m)
    {
        PMD_FUZZ_CHECK(n <= PMD_IOCTL_DATA_MAX, "a user buffer of %zu bytes", n);
        area.fill(guard_fill);
        address = m > 0 ? host::user_map(&area[guard], m) : unmapped_at;
    }
    ~user_buffer()
    {
        if (mapped > 0)
            host::user_unmap(address);
    }
    user_buffer(const user_buffer &) = delete;
    user_buffer &operator=(const user_buffer &) = delete;
    uint8_t *bytes_at() { return &area[guard]; }
    // What a copy of n bytes from the start leaves not copied.
    size_t left(size_t n) const { return n - std::min(n, mapped); }
};

// Maps 16 bytes and unmaps them at once, which gives an address of the kind user_map() hands out,
// with nothing behind it.
uint32_t unmapped_address()
{
    static uint8_t once[16];
    const uint32_t address = host::user_map(once, sizeof once);
    host::user_unmap(address);
    return address;
}

// rec.offset is a chip address for some commands and a message number for SET_MSG and GET_MSG, so
// the ranges are mixed: multiples of 4 up to 1020, any byte, 0 to 129, and any 16 bits.
uint16_t pick_offset(input_stream &in)
{
    switch (in.byte() % 8) {
    case 0:
        return PMD_CPU_INGRESS_MAIL_BOX_ADDR;
    case 1:
        return PMD_CPU_EGRESS_MAIL_BOX_ADDR;
    case 2: {
        const auto &r = pmd_map::registers[in.byte() % pmd_map::register_count];
        return static_cast<uint16_t>(r.addr);
    }
    case 3:
        return static_cast<uint16_t>(in.byte() * 4);
    case 4:
        return in.byte();
    case 5:
        return static_cast<uint16_t>(in.byte() % 130);
    default:
        return in.u16();
    }
}

// A length may exceed PMD_IOCTL_DATA_MAX; request() then expects the driver to cut it down to that
// limit, not to refuse it.
uint16_t pick_len(input_stream &in)
{
    switch (in.byte() % 6) {
    case 0:
        return 0;
    case 1:
        return 16;
    case 2:
        return 301;
    case 3:
        return in.u16();
    default:
        return static_cast<uint16_t>(in.u16() % 302);
    }
}

void request(expected_board &b, input_stream &in)
{
    const uint8_t pick = in.byte();
    unsigned int cmd;
    int nr = -1;
    if (pick % 32 < PMD_IOCTL_COUNT) {
        nr = pick % 32;
        cmd = command_numbers[nr];
    } else if (pick % 32 < 28) {
        nr = 18 + pick % 2; // messages get more of the input
        cmd = command_numbers[nr];
    } else if (pick % 32 < 31) {
        cmd = command_numbers[in.byte() % PMD_IOCTL_COUNT] ^ (1u << (16 + in.byte() % 16));
    } else {
        cmd = in.u32();
    }
    if (nr < 0) {
        for (int i = 0; i < PMD_IOCTL_COUNT; i++) {
            if (command_numbers[i] == cmd)
                nr = i;
        }
    }
    // The optics getters leave a word at arg; the others take a record there, or nothing.
    const bool word_out = nr >= 0 && pmd_test::command_cases[nr].arg == pmd_test::command_arg::word_out;

    pmd_ioctl_rec rec{};
    rec.client = in.byte() < 200 ? static_cast<uint8_t>(in.byte() % 3) : in.byte();
    rec.pad0 = in.byte();
    rec.offset = pick_offset(in);
    rec.len = pick_len(in);
    rec.pad1 = in.byte();
    const uint8_t shape = in.byte();
    static const size_t short_records[4] = {0, 1, 6, 11};
    const size_t rec_mapped = shape % 16 < 12 ? sizeof rec : short_records[shape % 4];
    const size_t len = std::min<size_t>(rec.len, PMD_IOCTL_DATA_MAX);
    const size_t size = shape / 16 < 12 ? std::max<size_t>(len, 4) : in.byte() + 20u;
    const size_t mapped = in.byte() < 220 ? size : in.byte() % (size + 1);
    const uint8_t where = in.byte();
    const uint32_t nowhere = where % 16 == 0 ? 0u : where % 16 == 1 ? 0x7FFFFFFEu : unmapped_address();
    user_buffer data(size, where % 16 < 2 ? 0 : mapped, nowhere);
    for (size_t i = 0; i < size; i++)
        data.bytes_at()[i] = in.byte();
    rec.buf = host::user_address_as<pmd_ioctl_uaddr>(data.address);
    user_buffer record(sizeof rec, rec_mapped, unmapped_address());
    copy_bytes(record.bytes_at(), &rec, sizeof rec);

    const auto data_before = data.area;
    const auto record_before = record.area;
    bytes dram_before;
    if (rec.client == PMD_I2C_CLIENT_DRAM || rec.client == PMD_I2C_CLIENT_IRAM)
        dram_before = host::board_pmd().memory(rec.client, rec.offset, len);
    take_transfers();

    const unsigned long arg = word_out ? data.address : record.address;
    const long rc = b.fd.ioctl(cmd, arg);
    const auto &xs = take_transfers();

    // What the request must have done.
    auto data_after = data_before;
    uint8_t *out = &data_after[guard];
    auto copy_out = [&](const uint8_t *from, size_t n) {
        copy_bytes(out, from, std::min(n, data.mapped));
        return static_cast<long>(data.left(n));
    };
    size_t pos = 0;
    long expected = 0;
    const size_t rec_left = record.left(sizeof rec);
    const uint8_t *user = data.bytes_at();
    std::array<uint8_t, PMD_IOCTL_DATA_MAX> kernel_data{};
    const char *name = "a request";
    constexpr int a_getter = -2; // apart from every command number and from -1, none
    switch (word_out ? a_getter : nr) {
    case a_getter: { // the optics getters: a zero word at arg
        const uint8_t zero[4] = {};
        expected = copy_out(zero, sizeof zero);
        name = "an optics getter";
        break;
    }
    case 11: case 13: case 18: { // the write commands
        name = nr == 11 ? "I2C_WRITE" : nr == 13 ? "FILE_WRITE" : "SET_MSG";
        if (rec_left != 0) {
            expected = static_cast<long>(rec_left);
            break;
        }
        if (nr == 18 && rec.offset < PMD_MSG_SET_ID_FIRST) {
            expected = -1;
            break;
        }
        if (data.left(len) != 0) {
            expected = static_cast<long>(data.left(len));
            break;
        }
        copy_bytes(kernel_data.data(), user, len);
        if (nr == 11) {
            expected = rec.offset % 4 != 0 ? -1
                       : check_transfer(b, xs, pos, rec.client, rec.offset, kernel_data.data(), len, false, name)
                           ? 0
                           : -1;
            if (expected == 0 && rec.client != PMD_I2C_CLIENT_REG) {
                const bytes now = host::board_pmd().memory(rec.client, rec.offset, len);
                PMD_FUZZ_CHECK(now == bytes(kernel_data.begin(), kernel_data.begin() + len),
                               "I2C_WRITE: the chip's client %u holds %s at %#x", rec.client, hex(now).c_str(),
                               rec.offset);
            }
        } else if (nr == 13) {
            expected = rec.client < 2 ? 0 : -1;
            if (expected == 0) {
                b.files[rec.client] = bytes(kernel_data.begin(), kernel_data.begin() + len);
                b.files_changed |= 1u << rec.client;
            }
        } else {
            const unsigned words = msg_words(rec.offset);
            if (words == 0 || len != 2 * words) {
                expected = -1;
                break;
            }
            uint16_t sent[PMD_MSG_PARAMS_WORDS];
            copy_bytes(sent, kernel_data.data(), 2 * words);
            const msg_outcome o = check_msg_transfers(rec.offset, words, sent, b.sync, xs, pos);
            expected = o.result;
            b.sync = o.sync;
        }
        break;
    }
    case 12: case 14: case 19: { // the read commands
        name = nr == 12 ? "I2C_READ" : nr == 14 ? "FILE_READ" : "GET_MSG";
        if (rec_left != 0) {
            expected = static_cast<long>(rec_left);
            break;
        }
        if (nr == 19 && rec.offset >= PMD_MSG_SET_ID_FIRST) {
            expected = -1;
            break;
        }
        if (nr == 12) {
            if (rec.offset % 4 != 0 ||
                !check_transfer(b, xs, pos, rec.client, rec.offset, nullptr, len, true, name)) {
                expected = -1;
                break;
            }
            const frame_bytes &answer = xs[pos - 1].answer;
            if (rec.client == PMD_I2C_CLIENT_DRAM || (rec.client == PMD_I2C_CLIENT_IRAM && !b.readback_corrupt))
                PMD_FUZZ_CHECK(answer == dram_before, "I2C_READ: client %u answered %s at %#x, it holds %s",
                               rec.client, hex(answer).c_str(), rec.offset, hex(dram_before).c_str());
            std::copy(answer.begin(), answer.end(), kernel_data.begin());
        } else if (nr == 14) {
            if (rec.client >= 2 || !b.files[rec.client] || b.files[rec.client]->size() < len) {
                expected = -1;
                break;
            }
            copy_bytes(kernel_data.data(), b.files[rec.client]->data(), len);
        } else {
            const unsigned words = msg_words(rec.offset);
            if (words == 0) {
                expected = -1;
                break;
            }
            const msg_outcome o = check_msg_transfers(rec.offset, words, nullptr, b.sync, xs, pos);
            b.sync = o.sync;
            if (o.result != 0) {
                expected = -1;
                break;
            }
            copy_bytes(kernel_data.data(), o.got.data(), 2 * words);
        }
        expected = copy_out(kernel_data.data(), len);
        break;
    }
    case 15:
        name = "SW_DOWNLOAD";
        expected = check_download(b, xs, pos);
        break;
    case 16: case 17: { // the register-file commands: 4 bytes in the machine's order
        name = nr == 16 ? "FILE_REG_WRITE" : "FILE_REG_READ";
        if (rec_left != 0) {
            expected = static_cast<long>(rec_left);
            break;
        }
        if (nr == 16 && data.left(4) != 0) {
            expected = static_cast<long>(data.left(4));
            break;
        }
        const int at = reg_file_offset(rec.offset);
        if (at < 0) {
            expected = -1;
            break;
        }
        uint32_t value;
        if (nr == 16) {
            copy_bytes(&value, user, sizeof value);
            put_be32(&b.image[static_cast<size_t>(at)], value);
            b.files[0] = b.image;
            b.files_changed |= 1u;
            expected = 0;
        } else {
            value = be32(&b.image[static_cast<size_t>(at)]);
            expected = copy_out(reinterpret_cast<const uint8_t *>(&value), sizeof value);
        }
        break;
    }
    default: // the no-op commands, the optics hooks that return 0, and unknown numbers
        break;
    }

    static const bool trace = std::getenv("PMD_FUZZ_TRACE") != nullptr;
    if (trace)
        std::fprintf(stderr, "%s (%#x, client %u offset %#x len %u): %ld, %zu transfers\n", name, cmd, rec.client,
                     rec.offset, rec.len, rc, xs.size());
    PMD_FUZZ_CHECK(rc == expected, "%s (%#x, client %u offset %#x len %u) returned %ld, expected %ld", name, cmd,
                   rec.client, rec.offset, rec.len, rc, expected);
    PMD_FUZZ_CHECK(pos == xs.size(), "%s (%#x) made %zu transfers, expected %zu", name, cmd, xs.size(), pos);
    PMD_FUZZ_CHECK(data.area == data_after, "%s (%#x) left the user's buffer %s, expected %s", name, cmd,
                   hex(bytes(data.area.begin(), data.area.end())).c_str(),
                   hex(bytes(data_after.begin(), data_after.end())).c_str());
    PMD_FUZZ_CHECK(record.area == record_before, "%s (%#x) changed the user's record", name, cmd);
    check_idle_module(b.sync, name);
    check_files(b, name);
}

void reset_faults(expected_board &b)
{
    host::transport_fail_call(0);
    host::transport_short_call(0);
    b.fail_call = b.short_call = 0;
    auto &pmd = host::board_pmd();
    pmd_chip_settings settings = pmd.settings();
    settings.mailbox_stale = 0;
    settings.mailbox_seq_lag = 0;
    settings.mailbox_error_on = 0;
    settings.mailbox_silent = 0;
    settings.corrupt_readback = 0;
    pmd.set_settings(settings);
    b.readback_corrupt = false;
}

void load(expected_board &b)
{
    reset_faults(b);
    const bool up = driver_load();
    // An alarm raised while no driver was loaded is taken as soon as the load connects the line,
    // on the GPON stack's worker: its acknowledge belongs to the load, not to the next request.
    host::board_quiesce();
    if (!up) {
        // A chip that raw writes have left unable to come up; the unwind was checked whole.
        PMD_FUZZ_CHECK(!host::chrdev_registered(PMD_DEV_MAJOR, 0, 256), "a failed load left laser_dev");
        take_transfers();
        return;
    }
    take_transfers();
    b.loaded = true;
    b.sync = 1;
    // The image is what the calibration file held, up to its size, and the file is made whole.
    b.image.assign(reg_file_bytes, 0);
    if (b.files[0])
        std::copy_n(b.files[0]->begin(), std::min(reg_file_bytes, b.files[0]->size()), b.image.begin());
    if (!b.files[0] || b.files[0]->size() < reg_file_bytes) {
        b.files[0] = b.image;
        b.files_changed |= 1u;
    }
    check_files(b, "a load");
    b.fd = host::device_fd(host::chrdev_open(PMD_DEV_MAJOR, 0));
    PMD_FUZZ_CHECK(b.fd.is_open(), "laser_dev cannot be opened after a load: %d", b.fd.get());
    check_idle_module(b.sync, "a load");
}

void unload(expected_board &b)
{
    // Closed before rmmod, since an open device file keeps a Linux module in use.
    b.fd.close();
    driver_unload();
    // Cleared before check_files(), which would otherwise look for the image in a module that is
    // gone.
    b.loaded = false;
    PMD_FUZZ_CHECK(!host::chrdev_registered(PMD_DEV_MAJOR, 0, 256), "laser_dev is left after rmmod");
    check_files(b, "an unload");
}

// Steps of one input: enough for faults switched, a write, a reload and a read back, and no more,
// since each costs about as much as an input's start and end, and the fuzzer learns more from
// many short inputs than from few long ones.
constexpr unsigned steps_max = 16;

const int log_levels[3] = {host::log_level_debug, host::log_level_error, host::log_level_off};

void switch_fault(expected_board &b, input_stream &in)
{
    const uint8_t what = in.byte();
    const uint8_t n = in.byte();
    auto &pmd = host::board_pmd();
    switch (what % 9) {
    case 0:
        b.fail_call = transport_calls() + 1 + n % 24;
        host::transport_fail_call(b.fail_call);
        break;
    case 1:
        b.short_call = transport_calls() + 1 + n % 24;
        host::transport_short_call(b.short_call);
        break;
    case 2:
        pmd.set(&pmd_chip_settings::mailbox_stale, n % 7);
        break;
    case 3:
        pmd.set(&pmd_chip_settings::mailbox_seq_lag, n % 7);
        break;
    case 4: {
        pmd_chip_settings settings = pmd.settings();
        settings.mailbox_error_on = 1;
        settings.mailbox_error_code = n % 9;
        settings.mailbox_error_word = (n >> 4) % 9;
        pmd.set_settings(settings);
        break;
    }
    case 5:
        pmd.set(&pmd_chip_settings::mailbox_silent, n % 2);
        break;
    case 6:
        pmd.set(&pmd_chip_settings::corrupt_readback, n);
        b.readback_corrupt = n != 0;
        break;
    default:
        reset_faults(b);
        break;
    }
}

void raise_alarm(expected_board &b)
{
    take_transfers();
    host::board_raise_alarm();
    const auto &xs = take_transfers();
    bytes ack = frame_header(false, PMD_ALARM_ACK_ADDR);
    ack.resize(ack.size() + 4, 0);
    for (const auto &t : xs)
        PMD_FUZZ_CHECK(b.loaded && t.client == PMD_I2C_CLIENT_REG && !t.is_read && t.frame == ack,
                       "an alarm made transfer %s %s", t.is_read ? "R" : "W", hex(t.frame).c_str());
    if (b.loaded)
        PMD_FUZZ_CHECK(!host::board_pmd().alarm_asserted(), "an alarm was left unacknowledged");
}

void tick(expected_board &b, input_stream &in)
{
    take_transfers();
    // Up to a minute: the heartbeat's period, so that a tick runs its timer at most once and the
    // worker wakes at most once, each a hand-over between the board's threads.
    host::clock_advance_settled(uint64_t{in.byte()} % 64 * 1000 + 1);
    PMD_FUZZ_CHECK(take_transfers().empty(), "the timer or the worker reached the PMD");
    if (b.loaded)
        PMD_FUZZ_CHECK(host::clock_pending_timers() == 1, "%u timers pending while loaded",
                       host::clock_pending_timers());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    input_stream in(data, size);
    input_begin();
    // As a load on the board's first files leaves it: a calibration file of zeros, made at load.
    expected_board b;
    b.loaded = true;
    b.image.assign(reg_file_bytes, 0);
    b.files[0] = b.image;
    b.files[1] = start_firmware();
    b.fd = host::device_fd(host::chrdev_open(PMD_DEV_MAJOR, 0));
    PMD_FUZZ_CHECK(b.fd.is_open(), "laser_dev cannot be opened: %d", b.fd.get());
    check_idle_module(b.sync, "the start");
    // A load costs as much as a few hundred requests: its op is two of the 256 values, and not
    // 0x00 or 0xFF, which libFuzzer's mutations write more often than others.
    for (unsigned step = 0; step < steps_max && !in.empty(); step++) {
        const uint8_t op = in.byte();
        if (op < 0xA0 || op >= 0xF0) {
            if (b.loaded)
                request(b, in);
        } else if (op < 0xB8) {
            switch_fault(b, in);
        } else if (op < 0xC0) {
            set_log_level(log_levels[in.byte() % 3]);
        } else if (op < 0xD0) {
            raise_alarm(b);
        } else if (op < 0xEE) {
            tick(b, in);
        } else if (b.loaded) {
            unload(b);
        } else {
            load(b);
        }
    }
    b.fd.close();
    input_end();
    return 0;
}
