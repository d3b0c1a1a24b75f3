// The board profile: every key and the forms of value it takes, the errors that name what was
// wrong, and profile files with their comments, blank lines and line numbers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/board_profile.h"

namespace {

using fields = std::map<std::string, std::string>;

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
        {"alarm_irq", optional16(p.alarm_irq)},
        {"alarm_irq_taken", std::to_string(p.alarm_irq_taken)},
        {"reset_gpio", optional16(p.reset_gpio)},
        {"chrdev_239_taken", std::to_string(p.chrdev_239_taken)},
        {"thread_create_fails", std::to_string(p.thread_create_fails)},
        {"fail_alloc", number_or(p.fail_alloc, "off")},
        {"fail_transfer", number_or(p.fail_transfer, "off")},
        {"short_transfer", number_or(p.short_transfer, "off")},
        {"i2c_khz", std::to_string(p.i2c_khz)},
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
        {{"optics_query_fails=1"}, "optics_query_fails", "1"},
        {{"optics_query_fails=1", "optics_query_fails=0"}, "optics_query_fails", "0"},
        {{"gpon_board_type=0"}, "gpon_board_type", "0"},
        {{"gpon_board_type=0xffffffff"}, "gpon_board_type", "4294967295"},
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
        {"optics_type= 2", "board profile: optics_type= 2: expected a number up to 0xFFFF"},
        {"optics_type=2 ", "board profile: optics_type=2 : expected a number up to 0xFFFF"},
        {"optics_type=0x", "board profile: optics_type=0x: expected a number up to 0xFFFF"},
        {"optics_query_fails=2", "board profile: optics_query_fails=2: expected 0 or 1"},
        {"optics_query_fails=yes", "board profile: optics_query_fails=yes: expected 0 or 1"},
        {"alarm_irq_taken=", "board profile: alarm_irq_taken=: expected 0 or 1"},
        {"chrdev_239_taken=true", "board profile: chrdev_239_taken=true: expected 0 or 1"},
        {"thread_create_fails=01", "board profile: thread_create_fails=01: expected 0 or 1"},
        {"gpon_board_type=0x100000000", "board profile: gpon_board_type=0x100000000: expected a 32-bit number"},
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
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.assignment);
        host::board_profile p;
        EXPECT_EQ(host::board_profile_set(p, r.assignment), r.error);
        EXPECT_EQ(fields_of(p), fields_of({}));
    }
}

class BoardProfileFile : public ::testing::Test {
protected:
    BoardProfileFile()
    {
        char dir[] = "/tmp/pmd-profile-XXXXXX";
        if (mkdtemp(dir) == nullptr)
            ADD_FAILURE() << "cannot make a temporary directory";
        dir_ = dir;
        path_ = dir_ + "/board.profile";
    }
    ~BoardProfileFile() override
    {
        std::remove(path_.c_str());
        rmdir(dir_.c_str());
    }
    void write(const std::string &text)
    {
        std::ofstream out(path_, std::ios::binary);
        out << text;
    }

    std::string dir_;
    std::string path_;
};

TEST_F(BoardProfileFile, AppliesEveryLineSkippingCommentsAndBlankLines)
{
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
    host::board_profile p;
    EXPECT_EQ(host::board_profile_load(p, dir_ + "/absent"), "board profile: cannot read " + dir_ + "/absent");
    EXPECT_EQ(fields_of(p), fields_of({}));
}

} // namespace
