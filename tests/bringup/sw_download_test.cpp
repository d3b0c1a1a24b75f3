// The firmware download on a booted driver, called as the control device calls it: how an image
// of each length is cut into chunks, padded and read back, what a read-back mismatch and a
// failed transfer do, and the images it refuses before any traffic.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "driver/platform/kernel_errno.h"
#include "host/alloc.h"
#include "host/files.h"
#include "host/kernel_log.h"
#include "host/transport.h"
#include "tests/support/bringup.h"
#include "tests/support/driver_fixture.h"

namespace {

using namespace pmd_test;
using strings = std::vector<std::string>;
using chunk = std::pair<unsigned, unsigned>; // IRAM offset as sent, length

class sw_download_test : public driver_test {
protected:
    void SetUp() override { boot(); }

    int download()
    {
        host::log_clear();
        seen_ = trace().size();
        allocations_ = host::alloc_get_stats().calls;
        return symbol<int()>("pmd_dev_sw_download")();
    }
    strings bus() const
    {
        const strings all = trace();
        return {all.begin() + static_cast<long>(seen_), all.end()};
    }
    uint64_t allocations() const { return host::alloc_get_stats().calls - allocations_; }

    size_t seen_ = 0;
    uint64_t allocations_ = 0;
};

// The chunks the frames show: each a write of the image's bytes, then a read of the same place
// that came back with them.
std::vector<chunk> chunks_of(const strings &bus, const std::vector<uint8_t> &padded)
{
    std::vector<chunk> chunks;
    for (size_t i = 0; i + 1 < bus.size(); i += 2) {
        unsigned offset = 0;
        std::sscanf(bus[i].c_str(), "W 1 07000000%4x", &offset);
        const std::string data = bus[i].substr(16, bus[i].rfind(' ') - 16);
        const unsigned len = static_cast<unsigned>(data.size() / 2);
        chunks.emplace_back(offset, len);
        const size_t at = chunks.size() == 1 ? 0 : (chunks.size() - 1) * 16;
        const std::vector<uint8_t> sent(padded.begin() + static_cast<long>(std::min(at, padded.size())),
                                        padded.begin() + static_cast<long>(std::min(at + len, padded.size())));
        EXPECT_EQ(data, hex(sent)) << bus[i];
        char read[64];
        std::snprintf(read, sizeof read, "R 1 07010000%04x %u %u ", offset, len, len);
        EXPECT_EQ(bus[i + 1], read + (len == 0 ? std::string("-") : hex(sent)));
    }
    return chunks;
}

TEST_F(sw_download_test, ImageIsSentInSixteenByteChunksAndAShortLastOne)
{
    std::vector<chunk> full64k;
    for (unsigned i = 0; i < 4096; i++)
        full64k.emplace_back((i * 16) & 0xFFFF, 16);
    full64k.emplace_back(0, 0); // at 65536, which goes out as 16 bits

    const struct {
        size_t len;
        std::vector<chunk> chunks;
    } cases[] = {
        {37, {{0, 16}, {16, 16}, {32, 8}}}, // padded to 40: bytes 37 to 39 go as zeros
        {32, {{0, 16}, {16, 16}, {32, 0}}}, // a last pass of nothing, header and empty read
        {5, {{0, 8}}},
        {0, {{0, 0}}},
        {65535, full64k},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("image of " + std::to_string(c.len) + " bytes");
        const std::vector<uint8_t> image = pattern(c.len, static_cast<unsigned>(c.len));
        write_file("/etc/pmd_fw_img.bin", image);
        EXPECT_EQ(download(), 0);
        std::vector<uint8_t> padded = image;
        padded.resize((c.len + 3) / 4 * 4, 0);
        EXPECT_EQ(chunks_of(bus(), padded), c.chunks);
        if (c.len < 100) {
            EXPECT_EQ(log_text(), download_lines(image));
        }
    }
}

TEST_F(sw_download_test, ChecksumSumsBigEndianPairsAndASignedLastByte)
{
    auto *checksum = symbol<uint32_t(const uint8_t *, int)>("file_checksum");
    const struct {
        std::vector<uint8_t> bytes;
        int len;
        uint32_t sum;
    } cases[] = {
        {{0x01, 0x02, 0x03}, 3, 261},          {{0x01, 0x02, 0xFF}, 3, 257},
        {{0x01, 0x02, 0x03, 0x04}, 4, 1030},   {{0x80}, 1, 0xFFFFFF80u},
        {{0xFF, 0xFF, 0xFF, 0xFF}, 4, 0x1FFFE}, {{0x01}, 0, 0},
        {{0x01}, -4, 0},
    };
    for (const auto &c : cases) {
        host::log_clear();
        EXPECT_EQ(checksum(c.bytes.data(), c.len), c.sum);
        char line[48];
        std::snprintf(line, sizeof line, "file checksum %d \n", static_cast<int>(c.sum));
        EXPECT_EQ(log_text(), dbg("file_checksum", line));
    }
}

// Chunk 2 of 5 comes back with a bit flipped (the board's third IRAM read: the load's one chunk
// was the first): one line, the rest still sent and read back, and the download fails.
TEST_F(sw_download_test, ReadBackMismatchFailsButTheRestStillGoes)
{
    start_board(profile({"corrupt_readback=3"}));
    ASSERT_TRUE(load().loaded);
    write_file("/etc/pmd_fw_img.bin", pattern(72, 9));
    EXPECT_EQ(download(), -1);
    const strings b = bus();
    EXPECT_EQ(std::count_if(b.begin(), b.end(), [](const std::string &l) { return l[0] == 'W'; }), 5);
    const std::string log = log_text();
    const std::string failed = err("pmd_dev_sw_download", "SW download failed \n");
    EXPECT_NE(log.find(failed), std::string::npos);
    EXPECT_EQ(log.find(failed), log.rfind(failed));
}

// The write of chunk 2 fails: nothing more goes out, not even its read-back.
TEST_F(sw_download_test, FailedChunkWriteEndsTheDownload)
{
    write_file("/etc/pmd_fw_img.bin", pattern(72, 9));
    host::transport_fail_call(host::transport_get_stats().calls + 3);
    EXPECT_EQ(download(), -1);
    const strings b = bus();
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[2].substr(0, 16), "W 1 070000000010");
    EXPECT_EQ(b[2].substr(b[2].rfind(' ')), " -1");
}

// Refused before anything is allocated or sent: no image, one too big for 16-bit offsets, and an
// image whose size cannot be had.
TEST_F(sw_download_test, ImagesRefusedBeforeAnyTraffic)
{
    const struct {
        const char *name;
        std::function<void(sw_download_test &)> prepare;
        std::string lines;
    } cases[] = {
        {"no image", [](sw_download_test &t) { t.remove_file("/etc/pmd_fw_img.bin"); },
         dbg("pmd_get_file_len", "Fail to open pmd_sw_img \n")},
        {"65536 bytes", [](sw_download_test &t) { t.write_file("/etc/pmd_fw_img.bin", std::vector<uint8_t>(65536, 1)); },
         err("pmd_get_file_len", "/etc/pmd_fw_img.bin of 65536 bytes is too big: at most 65535 bytes fit the PMD \n")},
        {"attributes fail", [](sw_download_test &) { host::kfile_fail_nth(host::file_op::fstat, 1, EIO); },
         err("pmd_get_file_len", "Fail to read the attributes of /etc/pmd_fw_img.bin \n")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare(*this);
        EXPECT_EQ(download(), -1);
        EXPECT_EQ(log_text(), c.lines);
        EXPECT_EQ(bus(), strings{});
        EXPECT_EQ(allocations(), 0u);
        write_file("/etc/pmd_fw_img.bin", test_firmware());
    }
}

} // namespace
