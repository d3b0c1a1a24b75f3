// Firmware images at the sizes where the download's arithmetic turns: nothing, less than a word,
// a word, around one chunk, the largest the 16-bit offsets carry, and past it. Each load either
// downloads the image in the chunks its size gives, or refuses it before any of it is read, and
// leaves the image as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "host/module_loader.h"
#include "tests/support/bringup.h"
#include "tests/support/driver_fixture.h"

namespace {

using namespace pmd_test;
using bytes = std::vector<uint8_t>;
using chunk = std::pair<unsigned, unsigned>; // IRAM offset as sent, length

const std::string fw_file = "/etc/pmd_fw_img.bin";

class firmware_size_test : public driver_test {};

// The IRAM writes of a trace, as offset and payload length.
std::vector<chunk> iram_writes(const std::vector<std::string> &trace)
{
    std::vector<chunk> chunks;
    for (const auto &line : trace) {
        if (line.rfind("W 1 07000000", 0) != 0)
            continue;
        const unsigned offset = static_cast<unsigned>(std::stoul(line.substr(12, 4), nullptr, 16));
        chunks.emplace_back(offset, static_cast<unsigned>(line.substr(16, line.rfind(' ') - 16).size() / 2));
    }
    return chunks;
}

TEST_F(firmware_size_test, EachSizeIsDownloadedInItsChunksOrRefusedUntouched)
{
    std::vector<chunk> largest;
    for (unsigned i = 0; i < 4096; i++)
        largest.emplace_back((i * 16) & 0xFFFF, 16);
    largest.emplace_back(0, 0); // the pass at 65536, whose offset goes out as 16 bits
    const struct {
        size_t size;
        bool loads;
        std::vector<chunk> chunks;
    } cases[] = {
        {0, true, {{0, 0}}},             // nothing: one pass of nothing
        {1, true, {{0, 4}}},             // padded to a word
        {4, true, {{0, 4}}},
        {15, true, {{0, 16}, {16, 0}}},  // padded to one whole chunk, then the pass of nothing
        {16, true, {{0, 16}, {16, 0}}},
        {17, true, {{0, 16}, {16, 4}}},
        {65535, true, largest},
        {65536, false, {}},              // past the 16-bit offsets
        {70000, false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("an image of " + std::to_string(c.size) + " bytes");
        start_board();
        const bytes image = pattern(c.size, 11);
        write_file(fw_file, image);
        const auto loaded = load();
        EXPECT_EQ(loaded.loaded, c.loads);
        EXPECT_EQ(iram_writes(trace()), c.chunks);
        if (c.loads) {
            EXPECT_EQ(trace(), bring_up_frames(image));
            EXPECT_EQ(log_text(), load_lines(image));
            ASSERT_EQ(host::rmmod(), 0);
        } else {
            EXPECT_EQ(loaded.init_result, -1);
            EXPECT_EQ(trace(), pll_frames()) << "a refused image still reached the PMD";
            const std::string too_big = fw_file + " of " + std::to_string(c.size) +
                                        " bytes is too big: at most 65535 bytes fit the PMD \n";
            EXPECT_EQ(log_text(), regfile_load_lines(false) + dbg("pmd_int_connect", "\n") +
                                      dbg("set_rstn", "rstn gpio set to inactive \n") + pll_lines() +
                                      err("pmd_get_file_len", too_big) + dbg("pmd_dev_exit", "\n"));
            EXPECT_EQ(host::module_leftovers(), std::vector<std::string>{});
        }
        EXPECT_EQ(read_file(fw_file), image);
        EXPECT_EQ(read_file("/data/pmd_reg"), bytes(284, 0));
        remove_file("/data/pmd_reg");
    }
}

} // namespace
