// The board profile: every key and the forms of value it takes, the errors that name what was
// wrong, profile files with their comments, blank lines and line numbers, and the PMD's keys as
// the bus of a started board shows them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "driver/platform/datapath.h"
#include "driver/platform/gpon_phy_i2c.h"
#include "driver/pmd_access/pmd_wire.h"
#include "host/board.h"
#include "host/board_profile.h"
#include "model/pmd_model.h"
#include "model/pmd_register_map.h"
#include "tests/support/driver_fixture.h"

namespace {

using fields = std::map<std::string, std::string>;

// Keeps an unset count apart from a set 0: a value of 16 gives "16", while an empty optional gives
// the word passed as absent.
std::string number_or(const std::optional<uint64_t> &v, const char *absent)
{
    return v ? std::to_string(*v) : absent;
}

// Every field of a profile, by its key, so that a test sees a key land in the wrong field.
fields fields_of(const host::board_profile &p)
{
    auto optional16 = [](const std::optional<uint16_t> &v) {
        return v ? std::to_string(*v) : std::string("none");
    };
    return {
        {"optics_type", std::to_string(p.optics_type)},
        {"optics_query_fails", std::to_string(p.optics_query_fails)},
        {"gpon_board_type", std::to_string(p.gpon_board_type)},
        {"datapath_system_object", std::to_string(p.datapath_system_object)},
        {"alarm_irq", optional16(p.alarm_irq)},
        {"alarm_irq_taken", std::to_string(p.alarm_irq_taken)},
        {"reset_gpio", optional16(p.reset_gpio)},
        {"chrdev_239_taken", std::to_string(p.chrdev_239_taken)},
        {"thread_create_fails", std::to_string(p.thread_create_fails)},
        {"fail_alloc", number_or(p.fail_alloc, "off")},
        {"fail_transfer", number_or(p.fail_transfer, "off")},
        {"short_transfer", number_or(p.short_transfer, "off")},
        {"i2c_khz", std::to_string(p.i2c_khz)},
        {"refclk_result", std::to_string(p.refclk_result)},
        {"pll_lock_after", std::to_string(p.pll_lock_after)},
        {"corrupt_readback", number_or(p.corrupt_readback, "off")},
        {"mailbox_stale", std::to_string(p.mailbox_stale)},
        {"mailbox_seq_lag", std::to_string(p.mailbox_seq_lag)},
        {"mailbox_error", p.mailbox_error ? std::to_string(p.mailbox_error->code) + "@" +
                                                std::to_string(p.mailbox_error->word)
                                          : std::string("off")},
        {"mailbox_silent", std::to_string(p.mailbox_silent)},
        {"log_level", std::to_string(p.log_level)},
    };
}

// Each row applies its assignments in order to a default profile; the key's field must then
// read as given and every other field must keep its default.
TEST(BoardProfile, EveryKeyTakesItsValues)
{
    struct row {
        std::vector<const char *> assignments;
        const char *key;
        const char *value;
    };
    const row rows[] = {
        {{"optics_type=0"}, "optics_type", "0"},
        {{"optics_type=3"}, "optics_type", "3"},
        {{"optics_type=0xFFFF"}, "optics_type", "65535"},
        {{"optics_type=0100"}, "optics_type", "100"}, // never octal
        {{"optics_type=0b11"}, "optics_type", "3"},
        {{"optics_type = 2 "}, "optics_type", "2"},
        {{" i2c_khz\t=  400"}, "i2c_khz", "400"},
        {{"optics_query_fails=1"}, "optics_query_fails", "1"},
        {{"optics_query_fails=1", "optics_query_fails=0"}, "optics_query_fails", "0"},
        {{"gpon_board_type=0"}, "gpon_board_type", "0"},
        {{"gpon_board_type=0xffffffff"}, "gpon_board_type", "4294967295"},
        {{"datapath_system_object=0"}, "datapath_system_object", "0"},
        {{"datapath_system_object=0", "datapath_system_object=1"}, "datapath_system_object", "1"},
        {{"alarm_irq=none"}, "alarm_irq", "none"},
        {{"alarm_irq=0"}, "alarm_irq", "0"},
        {{"alarm_irq=0x1f"}, "alarm_irq", "31"},
        {{"alarm_irq=none", "alarm_irq=65535"}, "alarm_irq", "65535"},
        {{"alarm_irq_taken=1"}, "alarm_irq_taken", "1"},
        {{"reset_gpio=none"}, "reset_gpio", "none"},
        {{"reset_gpio=0x0017"}, "reset_gpio", "23"},
        {{"reset_gpio=0xFFFF"}, "reset_gpio", "65535"},
        {{"chrdev_239_taken=1"}, "chrdev_239_taken", "1"},
        {{"thread_create_fails=1"}, "thread_create_fails", "1"},
        {{"fail_alloc=1"}, "fail_alloc", "1"},
        {{"fail_alloc=0x10"}, "fail_alloc", "16"},
        {{"fail_alloc=3", "fail_alloc=off"}, "fail_alloc", "off"},
        {{"fail_transfer=7"}, "fail_transfer", "7"},
        {{"fail_transfer=18446744073709551615"}, "fail_transfer", "18446744073709551615"},
        {{"fail_transfer=7", "fail_transfer=off"}, "fail_transfer", "off"},
        {{"short_transfer=2"}, "short_transfer", "2"},
        {{"short_transfer=2", "short_transfer=off"}, "short_transfer", "off"},
        {{"i2c_khz=1"}, "i2c_khz", "1"},
        {{"i2c_khz=400"}, "i2c_khz", "400"},
        {{"i2c_khz=0x2710"}, "i2c_khz", "10000"},
        {{"refclk_result=0"}, "refclk_result", "0"},
        {{"refclk_result=9"}, "refclk_result", "9"},
        {{"refclk_result=0x7F"}, "refclk_result", "127"},
        {{"pll_lock_after=0"}, "pll_lock_after", "0"},
        {{"pll_lock_after=1023"}, "pll_lock_after", "1023"},
        {{"pll_lock_after=0xFFFFFFFF"}, "pll_lock_after", "4294967295"},
        {{"corrupt_readback=1"}, "corrupt_readback", "1"},
        {{"corrupt_readback=4294967295"}, "corrupt_readback", "4294967295"},
        {{"corrupt_readback=2", "corrupt_readback=off"}, "corrupt_readback", "off"},
        {{"mailbox_stale=5"}, "mailbox_stale", "5"},
        {{"mailbox_stale=0xFFFFFFFF"}, "mailbox_stale", "4294967295"},
        {{"mailbox_seq_lag=2"}, "mailbox_seq_lag", "2"},
        {{"mailbox_error=4@0"}, "mailbox_error", "4@0"},
        {{"mailbox_error=0xFFFF@63"}, "mailbox_error", "65535@63"},
        {{"mailbox_error=5@2", "mailbox_error=off"}, "mailbox_error", "off"},
        {{"mailbox_silent=1"}, "mailbox_silent", "1"},
        {{"log_level=error"}, "log_level", "0"},
        {{"log_level=off"}, "log_level", "-1"},
        {{"log_level=off", "log_level=debug"}, "log_level", "3"},
        {{"log_level=-1"}, "log_level", "-1"},
        {{"log_level=0"}, "log_level", "0"},
        {{"log_level=7"}, "log_level", "7"},
        {{"log_level=0x2"}, "log_level", "2"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.assignments.back());
        host::board_profile p;
        for (const char *a : r.assignments)
            EXPECT_EQ(host::board_profile_set(p, a), "") << a;
        fields expected = fields_of({});
        expected[r.key] = r.value;
        EXPECT_EQ(fields_of(p), expected);
    }
}

// A rejected assignment names what was wrong and leaves the profile as it was.
TEST(BoardProfile, UnknownKeysAndMalformedValuesAreErrorsThatNameThem)
{
    struct row {
        const char *assignment;
        const char *error;
    };
    const row rows[] = {
        {"colour=red", "board profile: unknown key 'colour'"},
        {"OPTICS_TYPE=2", "board profile: unknown key 'OPTICS_TYPE'"},
        {"optics_type", "board profile: 'optics_type' is not key=value"},
        {"=2", "board profile: '=2' is not key=value"},
        {"", "board profile: '' is not key=value"},
        {"optics_type=", "board profile: optics_type=: expected a number up to 0xFFFF"},
        {"optics_type=two", "board profile: optics_type=two: expected a number up to 0xFFFF"},
        {"optics_type=0x10000", "board profile: optics_type=0x10000: expected a number up to 0xFFFF"},
        {"optics_type=-1", "board profile: optics_type=-1: expected a number up to 0xFFFF"},
        {"optics_type=+2", "board profile: optics_type=+2: expected a number up to 0xFFFF"},
        {"optics_type=0100x", "board profile: optics_type=0100x: expected a number up to 0xFFFF"},
        {"optics_type=0b2", "board profile: optics_type=0b2: expected a number up to 0xFFFF"},
        {" = 2", "board profile: ' = 2' is not key=value"},
        {"optics_type=0x", "board profile: optics_type=0x: expected a number up to 0xFFFF"},
        {"optics_query_fails=2", "board profile: optics_query_fails=2: expected 0 or 1"},
        {"optics_query_fails=yes", "board profile: optics_query_fails=yes: expected 0 or 1"},
        {"alarm_irq_taken=", "board profile: alarm_irq_taken=: expected 0 or 1"},
        {"chrdev_239_taken=true", "board profile: chrdev_239_taken=true: expected 0 or 1"},
        {"thread_create_fails=01", "board profile: thread_create_fails=01: expected 0 or 1"},
        {"gpon_board_type=0x100000000", "board profile: gpon_board_type=0x100000000: expected a 32-bit number"},
        {"datapath_system_object=none", "board profile: datapath_system_object=none: expected 0 or 1"},
        {"alarm_irq=65536", "board profile: alarm_irq=65536: expected a number up to 0xFFFF, or none"},
        {"alarm_irq=off", "board profile: alarm_irq=off: expected a number up to 0xFFFF, or none"},
        {"reset_gpio=None", "board profile: reset_gpio=None: expected a number up to 0xFFFF, or none"},
        {"fail_alloc=0", "board profile: fail_alloc=0: expected a count from 1, or off"},
        {"fail_alloc=none", "board profile: fail_alloc=none: expected a count from 1, or off"},
        {"fail_transfer=-1", "board profile: fail_transfer=-1: expected a count from 1, or off"},
        {"short_transfer=18446744073709551616",
         "board profile: short_transfer=18446744073709551616: expected a count from 1, or off"},
        {"i2c_khz=0", "board profile: i2c_khz=0: expected a bus clock from 1 to 10000 kHz"},
        {"i2c_khz=10001", "board profile: i2c_khz=10001: expected a bus clock from 1 to 10000 kHz"},
        {"refclk_result=128", "board profile: refclk_result=128: expected a number up to 127"},
        {"refclk_result=-1", "board profile: refclk_result=-1: expected a number up to 127"},
        {"refclk_result=off", "board profile: refclk_result=off: expected a number up to 127"},
        {"pll_lock_after=never", "board profile: pll_lock_after=never: expected a 32-bit count, 0 for never"},
        {"pll_lock_after=0x100000000",
         "board profile: pll_lock_after=0x100000000: expected a 32-bit count, 0 for never"},
        {"corrupt_readback=0", "board profile: corrupt_readback=0: expected a 32-bit count from 1, or off"},
        {"corrupt_readback=4294967296",
         "board profile: corrupt_readback=4294967296: expected a 32-bit count from 1, or off"},
        {"corrupt_readback=", "board profile: corrupt_readback=: expected a 32-bit count from 1, or off"},
        {"mailbox_stale=-1", "board profile: mailbox_stale=-1: expected a 32-bit count"},
        {"mailbox_seq_lag=0x100000000", "board profile: mailbox_seq_lag=0x100000000: expected a 32-bit count"},
        {"mailbox_error=4", "board profile: mailbox_error=4: expected CODE@WORD (a code up to 0xFFFF, a data word up "
                            "to 63), or off"},
        {"mailbox_error=4@64", "board profile: mailbox_error=4@64: expected CODE@WORD (a code up to 0xFFFF, a data "
                               "word up to 63), or off"},
        {"mailbox_error=0x10000@0", "board profile: mailbox_error=0x10000@0: expected CODE@WORD (a code up to 0xFFFF, "
                                    "a data word up to 63), or off"},
        {"mailbox_error=@1", "board profile: mailbox_error=@1: expected CODE@WORD (a code up to 0xFFFF, a data word "
                             "up to 63), or off"},
        {"mailbox_silent=2", "board profile: mailbox_silent=2: expected 0 or 1"},
        {"log_level=8", "board profile: log_level=8: expected off, error, debug or a level from -1 to 7"},
        {"log_level=-2", "board profile: log_level=-2: expected off, error, debug or a level from -1 to 7"},
        {"log_level=DEBUG", "board profile: log_level=DEBUG: expected off, error, debug or a level from -1 to 7"},
        {"log_level=", "board profile: log_level=: expected off, error, debug or a level from -1 to 7"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.assignment);
        host::board_profile p;
        EXPECT_EQ(host::board_profile_set(p, r.assignment), r.error);
        EXPECT_EQ(fields_of(p), fields_of({}));
    }
    // A NUL byte inside a value, as a profile file can carry one.
    host::board_profile p;
    EXPECT_EQ(host::board_profile_set(p, std::string("optics_type=1\0" "2", 15)),
              "board profile: a NUL byte in 'optics_type=1...'");
    EXPECT_EQ(fields_of(p), fields_of({}));
}

// Gives each test a temporary directory of its own with a path for one profile file in it. The
// file does not exist until the test calls write, and both are removed when the test ends.
class BoardProfileFile : public ::testing::Test {
protected:
    BoardProfileFile()
    {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal. A failure is reported with ADD_FAILURE because the ASSERT macros
        // return from the function, which a constructor does not allow.
        char dir[] = "/tmp/pmd-profile-XXXXXX";
        if (mkdtemp(dir) == nullptr)
            ADD_FAILURE() << "cannot make a temporary directory";
        dir_ = dir;
        path_ = dir_ + "/board.profile";
    }
    ~BoardProfileFile() override
    {
        // The file goes first, since rmdir removes only an empty directory. The result is ignored
        // because a test may not have written the file.
        std::remove(path_.c_str());
        rmdir(dir_.c_str());
    }
    void write(const std::string &text)
    {
        // Opening truncates, so a later call replaces the text of the one before. Binary mode
        // keeps the line ends as given, and the stream closes on return, so the text is in the
        // file before a load reads it.
        std::ofstream out(path_, std::ios::binary);
        out << text;
    }

    std::string dir_;
    std::string path_;
};

TEST_F(BoardProfileFile, AppliesEveryLineSkippingCommentsAndBlankLines)
{
    // The text mixes the cases a line can be: a comment, an empty line, one of blanks only, an
    // indented comment holding an assignment that must not count, a line ended by CR LF, and a
    // last line with no line end. fail_transfer is set and then switched off, so it is missing
    // from the expected changes below.
    write("# A board without an alarm line, on a fast bus.\n"
          "\n"
          "alarm_irq=none\n"
          "   \t\n"
          "  # indented comment: alarm_irq=3\n"
          "\ti2c_khz=400  \n"
          "reset_gpio=0x8010\r\n"
          "fail_transfer=5\n"
          "fail_transfer=off\n"
          "gpon_board_type=0");
    host::board_profile p;
    EXPECT_EQ(host::board_profile_load(p, path_), "");
    fields expected = fields_of({});
    expected["alarm_irq"] = "none";
    expected["i2c_khz"] = "400";
    expected["reset_gpio"] = std::to_string(0x8010);
    expected["gpon_board_type"] = "0";
    EXPECT_EQ(fields_of(p), expected);
}

// The error carries the file's path and the line's number, counting comments and blank lines.
TEST_F(BoardProfileFile, ErrorNamesFileAndLine)
{
    struct row {
        const char *text;
        const char *error;
    };
    const row rows[] = {
        {"colour=red\n", ":1: board profile: unknown key 'colour'"},
        {"# comment\n\noptics_type=2\n  colour=red\noptics_type=0\n", ":4: board profile: unknown key 'colour'"},
        {"alarm_irq=none\n\n\ni2c_khz=fast\n", ":4: board profile: i2c_khz=fast: expected a bus clock from 1 to 10000 kHz"},
        {"optics_type=1\r\nfail_alloc=0\r\n", ":2: board profile: fail_alloc=0: expected a count from 1, or off"},
        {"\n# no value follows\noptics_type\n", ":3: board profile: 'optics_type' is not key=value"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.text);
        write(r.text);
        host::board_profile p;
        EXPECT_EQ(host::board_profile_load(p, path_), path_ + r.error);
    }
}

TEST_F(BoardProfileFile, MissingFileIsAnError)
{
    // The directory exists and the file does not, so the message names the path without a line
    // number, and the profile must keep its defaults.
    host::board_profile p;
    EXPECT_EQ(host::board_profile_load(p, dir_ + "/absent"), "board profile: cannot read " + dir_ + "/absent");
    EXPECT_EQ(fields_of(p), fields_of({}));
}

// The PMD's keys on a started board, through the board's transport as a driver would reach the
// chip: no driver is loaded, and the board has no reset line, so the PMD answers at once.
class BoardProfileOnTheBus : public pmd_test::driver_test {
protected:
    // Sends the header and the data as one frame. The count that comes back covers the header too,
    // so four data bytes must return ten.
    void write(uint8_t client, uint32_t offset, const std::vector<uint8_t> &bytes)
    {
        std::vector<uint8_t> frame(PMD_FRAME_HEADER_LEN);
        pmd_wire_put_header(frame.data(), 0, offset);
        frame.insert(frame.end(), bytes.begin(), bytes.end());
        EXPECT_EQ(gponPhy_write(client, frame.data(), static_cast<uint16_t>(frame.size())),
                  static_cast<int>(frame.size()));
    }

    std::vector<uint8_t> read(uint8_t client, uint32_t offset, size_t len)
    {
        // One buffer carries the header out and the answer back, so it needs room for the longer
        // of the two. A register read uses six bytes for the header, expects four back and is then
        // cut to those four.
        std::vector<uint8_t> buf(std::max<size_t>(len, PMD_FRAME_HEADER_LEN));
        pmd_wire_put_header(buf.data(), 1, offset);
        EXPECT_EQ(gponPhy_read(client, buf.data(), static_cast<uint16_t>(len)), static_cast<int>(len));
        buf.resize(len);
        return buf;
    }

    void write_reg(uint32_t offset, uint32_t value)
    {
        uint8_t word[4];
        pmd_wire_put_be32(word, value);
        // Two pointers in braces select the vector's range constructor, which copies the four
        // bytes of the word.
        write(PMD_I2C_CLIENT_REG, offset, {word, word + 4});
    }

    uint32_t read_reg(uint32_t offset) { return pmd_wire_get_be32(read(PMD_I2C_CLIENT_REG, offset, 4).data()); }
};

// Each row starts a board again on the same chip, so a key left by the row before shows too.
TEST_F(BoardProfileOnTheBus, PmdKeysShapeWhatTheBringUpReads)
{
    struct row {
        std::vector<const char *> assignments;
        uint32_t refclk_result;
        uint32_t locked_at_poll; // 0: not within the polls made
        int corrupted_read;      // which chunk's read-back, from 1; 0 for none
    };
    // The row of defaults follows one that sets all three keys, so a setting that outlived the
    // restart would show there. A pll_lock_after of 0 means no lock at all, and 1023 must lock at
    // exactly that poll.
    const row rows[] = {
        {{"refclk_result=9", "pll_lock_after=3", "corrupt_readback=2"}, 9, 3, 2},
        {{}, 64, 1, 0},
        {{"refclk_result=127", "pll_lock_after=0", "corrupt_readback=3"}, 127, 0, 3},
        {{"refclk_result=0", "pll_lock_after=1023"}, 0, 1023, 0},
    };
    // More than the 1023 polls of the last row, and the bound that ends the loop for the row that
    // does not lock.
    constexpr uint32_t polls = 1100;
    // 48 bytes make three chunks of 16, so corrupt_readback=3 falls on the last one.
    const std::vector<uint8_t> image = pmd_test::pattern(48, 5);
    for (const auto &r : rows) {
        SCOPED_TRACE(r.assignments.empty() ? "defaults" : r.assignments.front());
        auto assignments = r.assignments;
        assignments.push_back("reset_gpio=none");
        start_board(pmd_test::profile(assignments));

        // Writing 0 first makes the 1 a change even if the register already held 1.
        write_reg(pmd_map::regs::CRT_REF_CLOCK_MONITOR_CONFIG, 0);
        write_reg(pmd_map::regs::CRT_REF_CLOCK_MONITOR_CONFIG, 1);
        EXPECT_EQ(read_reg(pmd_map::regs::CRT_REF_CLOCK_MONITOR_STATUS), r.refclk_result);

        write_reg(pmd_map::regs::LD_LIA_LD_PLL_CONTROL_1,
                  pmd_map::field::LD_LIA_LD_PLL_CONTROL_1_CFG_LD_PLL_RESETB.mask);
        // 0 means no lock seen yet and also keeps the loop going, so it stops at the first poll
        // with bit 0 set. With pll_lock_after=3, polls 1 and 2 read the bit clear, poll 3 reads it
        // set and locked_at becomes 3.
        uint32_t locked_at = 0;
        for (uint32_t poll = 1; poll <= polls && locked_at == 0; poll++) {
            if (read_reg(pmd_map::regs::LD_LIA_LD_PLL_STATUS) & 1u)
                locked_at = poll;
        }
        EXPECT_EQ(locked_at, r.locked_at_poll);

        // Each chunk is written and read back once, so the chunk number plus one is the number of
        // the read-back. With corrupt_readback=2, chunk 1 must come back with the lowest bit of
        // its first byte flipped and chunks 0 and 2 unchanged. The register reads made above must
        // not count towards that number.
        for (uint32_t chunk = 0; chunk * 16 < image.size(); chunk++) {
            const std::vector<uint8_t> sent(image.begin() + chunk * 16, image.begin() + chunk * 16 + 16);
            write(PMD_I2C_CLIENT_IRAM, chunk * 16, sent);
            std::vector<uint8_t> expected = sent;
            if (static_cast<int>(chunk + 1) == r.corrupted_read)
                expected[0] ^= 1u;
            EXPECT_EQ(read(PMD_I2C_CLIENT_IRAM, chunk * 16, 16), expected) << "chunk " << chunk;
        }
    }
}

// The mailbox keys reach the firmware: an ingress word of seq 1 and what the egress word shows
// at each read after it.
TEST_F(BoardProfileOnTheBus, MailboxKeysShapeTheFirmwaresAnswers)
{
    // Builds a mailbox word with sync 1 and id 0: mail(0, 1, 0x22) is 0x81000022 and mail(1, 1, 6)
    // is 0xC1000006. Bit 30 is the error status in an answer but marks word 0 in an ingress word,
    // so the ingress word of seq 1 below passes 0 for it.
    const auto mail = [](unsigned status, unsigned seq, unsigned value) {
        return 1u << 31 | status << 30 | seq << 24 | 0u << 16 | value;
    };
    struct row {
        std::vector<const char *> assignments;
        std::vector<uint32_t> reads;
    };
    // Seq 1 asks for the second firmware parameter, hence 0x22. A stale count of 2 shows the old 0
    // for two reads before the answer, and a lag of 1 shows the answer once under seq 0 before its
    // own seq. An error set for word 1 puts code 6 in the value with the status bit, and a silent
    // mailbox stays at 0.
    const row rows[] = {
        {{}, {mail(0, 1, 0x22), mail(0, 1, 0x22)}},
        {{"mailbox_stale=2"}, {0, 0, mail(0, 1, 0x22)}},
        {{"mailbox_seq_lag=1"}, {mail(0, 0, 0x22), mail(0, 1, 0x22)}},
        {{"mailbox_error=6@1"}, {mail(1, 1, 6)}},
        {{"mailbox_silent=1"}, {0, 0}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.assignments.empty() ? "defaults" : r.assignments.front());
        auto assignments = r.assignments;
        assignments.push_back("reset_gpio=none");
        start_board(pmd_test::profile(assignments));
        // The memory byte, the reset register and the parameters are set in the model directly and
        // not over the bus. All of them are in place before the ingress word that the firmware is
        // to answer.
        pmd_model &pmd = host::board_pmd();
        pmd.set_memory(pmd_model::client_iram, 0, {0x10});
        pmd.set_reg(pmd_map::regs::CRT_DIGITAL_BLOCK_RESET_CONFIG, 0);
        pmd.set_firmware_params({0x11, 0x22});

        write_reg(PMD_CPU_INGRESS_MAIL_BOX_ADDR, mail(0, 1, 0));
        std::vector<uint32_t> reads;
        // Reads exactly as often as the row lists, since stale and lagging answers depend on how
        // many reads came before.
        for (size_t i = 0; i < r.reads.size(); i++)
            reads.push_back(read_reg(PMD_CPU_EGRESS_MAIL_BOX_ADDR));
        EXPECT_EQ(reads, r.reads);
    }
}

// The data path's key on a started board: whether the system object is there to be got.
TEST_F(BoardProfileOnTheBus, DatapathKeySaysWhetherTheSystemObjectIsThere)
{
    struct row {
        const char *assignment;
        int result;
    };
    for (const row r : {row{"datapath_system_object=1", 0}, row{"datapath_system_object=0", -1}}) {
        SCOPED_TRACE(r.assignment);
        start_board(pmd_test::profile({r.assignment}));
        // Starts as null, so that the check below can tell a get that handed out an object from
        // one that failed.
        tolva_object *handle = nullptr;
        EXPECT_EQ(tolva_system_get(&handle), r.result);
        EXPECT_EQ(handle != nullptr, r.result == 0);
        if (handle != nullptr) {
            // A handle that was got is given back before the next row starts its board.
            EXPECT_EQ(mirex_put(handle), 0);
        }
    }
}

// Sets the field directly, past board_profile_set, which refuses 128 itself. So board_start has to
// check the range on its own, with a message that begins "board:" and not "board profile:", and no
// board may be left running after the refusal.
TEST_F(BoardProfileOnTheBus, AResultTheChipCannotMeasureStartsNoBoard)
{
    host::board_profile p;
    p.refclk_result = 128;
    EXPECT_EQ(host::board_start(p), "board: refclk_result=128: expected a number up to 127");
    EXPECT_FALSE(host::board_running());
}

} // namespace
