/*
 * Builds the bus frames and debug text that tests expect from a driver load, so a test can compare
 * whole traces and logs for equality. Small formatters turn an address and a value into one frame.
 * The stage builders string those frames together, and two functions at the end join the stages in
 * load order. PLL log lines are derived from the PLL frames, while the download walks the image
 * twice, once for frames and once for lines, so both loops must cut chunks the same way.
 */
#include "bringup.h"

#include <cstdio>

#include "driver_fixture.h"

namespace pmd_test {
namespace {

std::string word_hex(uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08x", v);
    return text;
}

// Address and value follow the fixed header digits, so reading 0x40 at 0x2A4 gives "R 0
// 0701000002a4 4 4 00000040".
std::string reg_read(unsigned address, uint32_t value)
{
    char text[64];
    std::snprintf(text, sizeof text, "R 0 07010000%04x 4 4 %s", address, word_hex(value).c_str());
    return text;
}

// The trailing 10 counts the bytes sent, 6 of header and address plus 4 of data: writing 0x2C at
// 0x288 gives "W 0 0700000002880000002c 10".
std::string reg_write(unsigned address, uint32_t value)
{
    char text[64];
    std::snprintf(text, sizeof text, "W 0 07000000%04x%s 10", address, word_hex(value).c_str());
    return text;
}

// A read-modify-write of one field: the register read, then written back changed.
frames field_write(unsigned address, uint32_t before, uint32_t after)
{
    return {reg_read(address, before), reg_write(address, after)};
}

std::string reg_lines(bool is_read, unsigned address)
{
    return transfer_line(is_read, "REG", address, 4);
}

std::string debug(const char *function, const std::string &message)
{
    return dbg(function, message);
}

// The arguments are long, so a format must use %ld; an int32_t such as a checksum is widened on
// the way in. Unused arguments are ignored by snprintf.
std::string printed(const char *format, long a, long b = 0, long c = 0)
{
    char text[160];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

} // namespace

// Eight bytes need no padding and are fewer than 16, so the download ends after this one chunk
// with no empty chunk behind it.
std::vector<uint8_t> test_firmware()
{
    return {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
}

std::string regfile_load_lines(bool file_was_whole)
{
    std::string lines = debug("fs_init", "PMD block LD_LIA offset 0 \n") + debug("fs_init", "PMD block CRT offset f0 \n") +
                        debug("fs_init", "Reg file size 284 \n") +
                        debug("pmd_dev_file_op", "client REG read operation in length 284 \n");
    if (file_was_whole)
        return lines;
    return lines + debug("pmd_dev_file_op", "Failed to open REG file\n") +
           debug("pmd_dev_file_op", "client REG write operation in length 284 \n");
}

// Order and repeats matter, since tests compare frame by frame. The values form a chain: what one
// step writes to a register is what a later read of it returns.
frames pll_frames()
{
    frames f;
    auto add = [&f](const frames &more) { f.insert(f.end(), more.begin(), more.end()); };
    // The reference-clock monitor switched off and on, then its result.
    add(field_write(0x2A0, 0x00000000, 0x00000000));
    add(field_write(0x2A0, 0x00000000, 0x00000001));
    f.push_back(reg_read(0x2A4, 0x00000040));
    // LD_PLL_CONTROL_1 read once, then written as each step changes it.
    f.push_back(reg_read(0x65C, 0x00000000));
    f.push_back(reg_write(0x65C, 0x024B0001));
    // A step that leaves the value unchanged still writes it, so the same frame is expected twice.
    f.push_back(reg_write(0x65C, 0x024B0001));
    f.push_back(reg_write(0x65C, 0x024B6321));
    // The fractional divider and the six output dividers.
    add(field_write(0x660, 0, 0x0008865A));
    // The divider value sits above the low five bits: 2 << 5 is 0x40 and 39 << 5 is 0x4E0.
    add(field_write(0x66C, 0, 2 << 5));
    add(field_write(0x670, 0, 5 << 5));
    add(field_write(0x674, 0, 5 << 5));
    add(field_write(0x678, 0, 39 << 5));
    add(field_write(0x67C, 0, 5 << 5));
    add(field_write(0x680, 0, 5 << 5));
    // Bit 2 is added to 0x024B6321 here, and bit 3 two frames later. The read of 0x668 between
    // them returns 1 at once, so no repeated poll appears.
    f.push_back(reg_write(0x65C, 0x024B6325));
    f.push_back(reg_read(0x668, 0x00000001));
    f.push_back(reg_write(0x65C, 0x024B632D));
    // Clock sources to the PLL, and the clock resets of the digital blocks released.
    add(field_write(0x284, 0x00000000, 0x00000001));
    // The writes to 0x288 clear one bit at a time: bit 0 (0x7F to 0x7E), bit 4 (to 0x6E), then bit
    // 6 (to 0x2E).
    add(field_write(0x288, 0x0000007F, 0x0000007E));
    add(field_write(0x284, 0x00000001, 0x00000003));
    add(field_write(0x288, 0x0000007E, 0x0000006E));
    add(field_write(0x288, 0x0000006E, 0x0000002E));
    return f;
}

// Each frame yields one log line, so a change to the frames carries over to the log without a
// second list to maintain.
std::string pll_lines()
{
    std::string lines;
    for (const std::string &frame : pll_frames()) {
        unsigned address = 0;
        // Both kinds of frame have the address at character 12. The width in %4x is needed because
        // a write's data digits follow the address with no space.
        std::sscanf(frame.c_str() + (frame[0] == 'R' ? 12 : 12), "%4x", &address);
        lines += reg_lines(frame[0] == 'R', address);
    }
    return lines;
}

// Adds big-endian 16-bit words, wrapping as unsigned. The test image gives 0x1032 + 0x5476 +
// 0x98BA + 0xDCFE = 121440. An odd last byte is added sign-extended, so 0xFF counts as -1; the
// padded chunks here have even lengths and don't reach that case.
int32_t chunk_checksum(const uint8_t *data, size_t len)
{
    uint32_t sum = 0;
    size_t i = 0;
    for (; i + 1 < len; i += 2)
        sum += (uint32_t{data[i]} << 8) | data[i + 1];
    if (i < len)
        sum += static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(data[i])));
    return static_cast<int32_t>(sum);
}

// The image padded to a multiple of 4, then a 16-byte chunk at a time and a last one, maybe empty.
frames download_frames(const std::vector<uint8_t> &image)
{
    std::vector<uint8_t> padded = image;
    padded.resize((image.size() + 3) / 4 * 4, 0);
    frames f;
    // Only a chunk shorter than 16 ends the loop, so an image of 16 bytes makes two rounds, of 16
    // and 0, and one of 20 bytes makes rounds of 16 and 4.
    for (size_t offset = 0;; offset += 16) {
        const size_t len = std::min<size_t>(16, padded.size() - offset);
        const std::vector<uint8_t> chunk(padded.begin() + static_cast<long>(offset),
                                         padded.begin() + static_cast<long>(offset + len));
        char header[32];
        // The doubled percent sign leaves a %s in the result, filled below with 00 for the write
        // and 01 for the read. The mask keeps the offset to four digits.
        std::snprintf(header, sizeof header, "07%%s0000%04x", static_cast<unsigned>(offset & 0xFFFF));
        char write_header[32], read_header[32];
        std::snprintf(write_header, sizeof write_header, header, "00");
        std::snprintf(read_header, sizeof read_header, header, "01");
        f.push_back("W 1 " + std::string(write_header) + hex(chunk) + " " + std::to_string(len + 6));
        // An empty read has no data digits, so a dash holds their place.
        f.push_back("R 1 " + std::string(read_header) + " " + std::to_string(len) + " " + std::to_string(len) + " " +
                    (len == 0 ? std::string("-") : hex(chunk)));
        if (len < 16)
            break;
    }
    return f;
}

// The length lines give the image's own size, while the chunk lines follow the padded size: a
// 5-byte image logs 5 but transfers 8.
std::string download_lines(const std::vector<uint8_t> &image)
{
    std::vector<uint8_t> padded = image;
    padded.resize((image.size() + 3) / 4 * 4, 0);
    std::string lines =
        debug("pmd_get_file_len", printed("File /etc/pmd_fw_img.bin len = %ld \n", static_cast<long>(image.size()))) +
        debug("pmd_dev_file_op", printed("client IRAM read operation in length %ld \n", static_cast<long>(image.size())));
    // A read of nothing gives nothing, which the file access reports, and is all it was asked for.
    if (image.empty())
        lines += debug("pmd_dev_file_op", "Failed to read from IRAM\n");
    for (size_t offset = 0;; offset += 16) {
        const size_t len = std::min<size_t>(16, padded.size() - offset);
        const std::string sum = debug("file_checksum", printed("file checksum %ld \n", chunk_checksum(padded.data() + offset, len)));
        // The same checksum line stands before the write and after the read-back, because the chip
        // is taken to return what was written.
        lines += sum + transfer_line(false, "IRAM", static_cast<unsigned>(offset & 0xFFFF), static_cast<unsigned>(len)) +
                 transfer_line(true, "IRAM", static_cast<unsigned>(offset & 0xFFFF), static_cast<unsigned>(len)) + sum;
        if (len < 16)
            break;
    }
    return lines;
}

// Clears bit 1 and starts from 0x2E, the value pll_frames leaves in this register, so the two must
// change together.
frames cpu_release_frames()
{
    return {reg_read(0x288, 0x0000002E), reg_write(0x288, 0x0000002C)};
}

std::string cpu_release_lines()
{
    return reg_lines(true, 0x288) + reg_lines(false, 0x288);
}

frames bring_up_frames(const std::vector<uint8_t> &image)
{
    return joined(joined(pll_frames(), download_frames(image)), cpu_release_frames());
}

// The calibration file and reset lines come first and have no counterpart in bring_up_frames,
// which starts at the PLL.
std::string load_lines(const std::vector<uint8_t> &image, bool file_was_whole)
{
    return regfile_load_lines(file_was_whole) + dbg("pmd_int_connect", "\n") +
           dbg("set_rstn", "rstn gpio set to inactive \n") + pll_lines() + download_lines(image) + cpu_release_lines();
}

} // namespace pmd_test
