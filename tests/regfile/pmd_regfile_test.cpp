// The calibration file's image: where each register's word lies, what a load makes of each kind
// of file, and that a store reaches the file whole or not at all.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "driver/pmd_access/ru_database.h"
#include "driver/platform/kernel_errno.h"
#include "host/files.h"
#include "host/kernel_log.h"
#include "tests/support/bringup.h"
#include "tests/support/driver_fixture.h"

namespace {

using namespace pmd_test;
using bytes = std::vector<uint8_t>;

const std::string reg_file = "/data/pmd_reg";
constexpr size_t reg_file_size = 284;

struct reg_ref {
    const ru_block_rec *block;
    const ru_reg_rec *reg;
};

class pmd_regfile_test : public driver_test {
protected:
    // The driver's records of the register at a PMD address.
    reg_ref at(uint32_t address)
    {
        reg_ref r{};
        EXPECT_EQ(symbol<int(uint32_t, const ru_block_rec **, const ru_reg_rec **)>("ru_reg_addr_find")(address, &r.block,
                                                                                                       &r.reg),
                  0)
            << std::hex << address;
        return r;
    }
    int offset_in_file(const reg_ref &r)
    {
        return symbol<int(const ru_block_rec *, const ru_reg_rec *)>("get_reg_offset_in_file")(r.block, r.reg);
    }
    int stored(const reg_ref &r, uint32_t *value)
    {
        return symbol<int(const ru_block_rec *, const ru_reg_rec *, uint32_t *)>("pmd_ru_file_reg_read")(r.block, r.reg,
                                                                                                        value);
    }
    int store(const reg_ref &r, uint32_t value)
    {
        return symbol<int(const ru_block_rec *, const ru_reg_rec *, uint32_t)>("pmd_ru_file_reg_write")(r.block, r.reg,
                                                                                                       value);
    }
    // The image as the driver holds it.
    bytes image()
    {
        const uint8_t *p = *symbol<uint8_t *>("reg_file");
        return p == nullptr ? bytes{} : bytes(p, p + reg_file_size);
    }
    void forget_so_far()
    {
        host::log_clear();
        host::kfile_calls_clear();
    }
};

std::string block_line(const char *block, int index)
{
    return dbg("get_blk_index", std::string("Block ") + block + "  index " + std::to_string(index) + " \n");
}

std::string hex_of(unsigned value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

// Each block's words in register order, LD_LIA's sixty from 0, CRT's eleven from 0xF0.
TEST_F(pmd_regfile_test, EachRegistersWordLiesAtItsBlocksOffsetPlusItsOwn)
{
    boot();
    struct offset_case {
        uint32_t address;
        const char *block;
        int index;
        int offset;
    };
    const offset_case cases[] = {
        {0x600, "LD_LIA", 0, 0x000}, // LD_TEST_MUX_CTL, the file's first word
        {0x6EC, "LD_LIA", 0, 0x0EC}, // LD_LIA_PARAM, the block's last
        {0x280, "CRT", 1, 0x0F0},    // SW_RESET_CONFIG
        {0x294, "CRT", 1, 0x104},    // CPU_STATUS
        {0x2A8, "CRT", 1, 0x118},    // CRT_PARAM, the file's last word
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.address);
        const reg_ref r = at(c.address);
        host::log_clear();
        EXPECT_EQ(offset_in_file(r), c.offset);
        EXPECT_EQ(log_text(), block_line(c.block, c.index) +
                                  dbg("get_reg_offset_in_file", "File offset " + hex_of(c.offset) + " \n"));
    }

    // A block the file does not keep: no offset, and nothing read or stored for it.
    ru_block_rec other = *at(0x280).block;
    other.name = "CRT2";
    const reg_ref stranger{&other, at(0x280).reg};
    forget_so_far();
    const bytes before = read_file(reg_file);
    uint32_t value = 0xEEEEEEEE;
    EXPECT_EQ(offset_in_file(stranger), -1);
    EXPECT_EQ(stored(stranger, &value), -1);
    EXPECT_EQ(store(stranger, 1), -1);
    EXPECT_EQ(value, 0xEEEEEEEEu);
    EXPECT_EQ(log_text(), dbg("get_blk_index", "Unknown block name \n") + dbg("get_blk_index", "Unknown block name \n") +
                              dbg("get_blk_index", "Unknown block name \n"));
    EXPECT_TRUE(host::kfile_calls().empty());
    EXPECT_EQ(read_file(reg_file), before);
}

// What a load makes of the file: the image takes what it can read of the file's first 284
// bytes, zeros for the rest, and a file not read whole is written back as the image.
TEST_F(pmd_regfile_test, LoadTakesTheFileIntoTheImageAndMakesItWholeWhenItWasNot)
{
    const bytes full = pattern(reg_file_size, 4);
    const bytes longer = pattern(300, 6);
    const bytes first_of_longer(longer.begin(), longer.begin() + reg_file_size);
    const bytes one_short(full.begin(), full.end() - 1);
    struct load_case {
        const char *what;
        bool exists;
        bytes file;
        bytes image;
        bytes file_after;
        std::string file_lines; // after the layout's lines
    };
    const std::string read_asked = dbg("pmd_dev_file_op", "client REG read operation in length 284 \n");
    const std::string write_asked = dbg("pmd_dev_file_op", "client REG write operation in length 284 \n");
    const load_case cases[] = {
        {"no file", false, {}, bytes(reg_file_size, 0), bytes(reg_file_size, 0),
         read_asked + dbg("pmd_dev_file_op", "Failed to open REG file\n") + write_asked},
        {"4 bytes", true, {0xA1, 0xB2, 0xC3, 0xD4}, joined(bytes{0xA1, 0xB2, 0xC3, 0xD4}, bytes(280, 0)),
         joined(bytes{0xA1, 0xB2, 0xC3, 0xD4}, bytes(280, 0)),
         read_asked + dbg("pmd_dev_file_op", "REG operation performed on only 4 out of 284 asked \n") + write_asked},
        {"exactly 284 bytes", true, full, full, full, read_asked},
        {"300 bytes", true, longer, first_of_longer, longer, read_asked},
        {"empty", true, {}, bytes(reg_file_size, 0), bytes(reg_file_size, 0),
         read_asked + dbg("pmd_dev_file_op", "Failed to read from REG\n") +
             dbg("pmd_dev_file_op", "REG operation performed on only 0 out of 284 asked \n") + write_asked},
        {"283 bytes, one short", true, one_short, joined(one_short, {0}), joined(one_short, {0}),
         read_asked + dbg("pmd_dev_file_op", "REG operation performed on only 283 out of 284 asked \n") + write_asked},
        {"285 bytes, one over", true, joined(full, {0x5A}), full, joined(full, {0x5A}), read_asked},
        {"400 bytes", true, pattern(400, 2), pattern(284, 2), pattern(400, 2), read_asked},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        start_board();
        if (c.exists)
            write_file(reg_file, c.file);
        else
            remove_file(reg_file);
        ASSERT_TRUE(load().loaded);
        EXPECT_EQ(image(), c.image);
        EXPECT_EQ(read_file(reg_file), c.file_after);
        const std::string whole = regfile_load_lines(true);
        const std::string layout = whole.substr(0, whole.size() - read_asked.size());
        const std::string after_file = load_lines(test_firmware(), true).substr(whole.size());
        EXPECT_EQ(log_text(), layout + c.file_lines + after_file);

        // Every register reads the word of the image, most significant byte first.
        uint32_t value = 0;
        ASSERT_EQ(stored(at(0x600), &value), 0);
        EXPECT_EQ(value, uint32_t(c.image[0]) << 24 | uint32_t(c.image[1]) << 16 | uint32_t(c.image[2]) << 8 | c.image[3]);
        ASSERT_EQ(stored(at(0x2A8), &value), 0);
        EXPECT_EQ(value, uint32_t(c.image[0x118]) << 24 | uint32_t(c.image[0x119]) << 16 | uint32_t(c.image[0x11A]) << 8 |
                             c.image[0x11B]);

        // A store leaves exactly the image with the new word, whatever the file's length was.
        ASSERT_EQ(store(at(0x2A8), 0x0A0B0C0D), 0);
        bytes stored_image = c.image;
        stored_image[0x118] = 0x0A, stored_image[0x119] = 0x0B, stored_image[0x11A] = 0x0C, stored_image[0x11B] = 0x0D;
        EXPECT_EQ(read_file(reg_file), stored_image);
        unload();
    }
}

// A store rewrites the whole file with the one word changed, most significant byte first; the
// value is read back from the image, and from the file after a reload.
TEST_F(pmd_regfile_test, StoreRewritesTheFileAndOutlivesAReload)
{
    const bytes before = pattern(reg_file_size, 9);
    start_board();
    write_file(reg_file, before);
    ASSERT_TRUE(load().loaded);
    const reg_ref cpu_status = at(0x294);
    forget_so_far();

    EXPECT_EQ(store(cpu_status, 0x11223344), 0);
    bytes expected = before;
    expected[0x104] = 0x11, expected[0x105] = 0x22, expected[0x106] = 0x33, expected[0x107] = 0x44;
    EXPECT_EQ(read_file(reg_file), expected);
    EXPECT_EQ(image(), expected);
    EXPECT_EQ(log_text(), block_line("CRT", 1) + dbg("get_reg_offset_in_file", "File offset 104 \n") +
                              dbg("pmd_dev_file_op", "client REG write operation in length 284 \n") +
                              dbg("pmd_ru_file_reg_write", " reg_file[ 104 ] = 11223344 \n"));

    forget_so_far();
    uint32_t value = 0;
    EXPECT_EQ(stored(cpu_status, &value), 0);
    EXPECT_EQ(value, 0x11223344u);
    EXPECT_EQ(log_text(), block_line("CRT", 1) + dbg("get_reg_offset_in_file", "File offset 104 \n") +
                              dbg("pmd_ru_file_reg_read", " reg_file[ 104 ] = 11223344 \n"));
    EXPECT_TRUE(host::kfile_calls().empty()) << "a read of a stored value went to the file";

    unload();
    ASSERT_TRUE(load().loaded);
    value = 0;
    EXPECT_EQ(stored(at(0x294), &value), 0);
    EXPECT_EQ(value, 0x11223344u);
    EXPECT_EQ(image(), expected);
}

// A store the file does not take: -1, the old value reads back, the file is as it was.
TEST_F(pmd_regfile_test, FailedStoreKeepsTheOldValueInImageAndFile)
{
    boot();
    const reg_ref param = at(0x6EC);
    ASSERT_EQ(store(param, 0xCAFEF00D), 0);
    const bytes before = read_file(reg_file);
    for (host::file_op op : {host::file_op::open, host::file_op::write, host::file_op::rename}) {
        SCOPED_TRACE(host::file_op_name(op));
        forget_so_far();
        host::kfile_fail_nth(op, 1, ENOSPC);
        EXPECT_EQ(store(param, 0x01020304), -1);
        host::kfile_fail_nth(op, 0, 0);
        uint32_t value = 0;
        EXPECT_EQ(stored(param, &value), 0);
        EXPECT_EQ(value, 0xCAFEF00Du);
        EXPECT_EQ(read_file(reg_file), before);
        EXPECT_EQ(image(), before);
    }
}

} // namespace
