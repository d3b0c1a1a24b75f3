// The driver's two files as a booted driver moves them: one buffer from the start of the file,
// what a read leaves in the buffer for every size of file, how a write replaces the file, and
// that a write failing at any step leaves the previous file whole.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/platform/kernel_errno.h"
#include "host/files.h"
#include "host/kernel_log.h"
#include "tests/support/driver_fixture.h"

namespace {

using namespace pmd_test;
using bytes = std::vector<uint8_t>;
using strings = std::vector<std::string>;

const std::string reg_file = "/data/pmd_reg";

std::string file_line(const std::string &message) { return dbg("pmd_dev_file_op", message); }

class pmd_file_test : public driver_test {
protected:
    void SetUp() override
    {
        boot();
        forget_so_far();
    }

    void forget_so_far()
    {
        host::log_clear();
        host::kfile_calls_clear();
    }

    int file_op(unsigned client, bytes &buffer, uint32_t length, bool read)
    {
        return symbol<int(uint8_t, void *, uint32_t, int)>("pmd_dev_file_op")(static_cast<uint8_t>(client),
                                                                                buffer.data(), length, read);
    }

    // The calls of an undisturbed write of n bytes to the calibration file, a regular file of
    // `size` bytes and `mode` before, or none.
    static strings write_calls(uint32_t n, bool existed, size_t size = 0, unsigned mode = 0)
    {
        const std::string count = std::to_string(n);
        strings calls;
        if (existed) {
            char text[16];
            std::snprintf(text, sizeof text, "%04o", mode);
            calls = {"lookup /data/pmd_reg flags=0x1 -> 0", "getattr /data/pmd_reg -> 0 size=" + std::to_string(size),
                     "parent /data/pmd_reg -> 0 /data pmd_reg", "put /data/pmd_reg", "unlink /data/.pmd_reg.new -> -2",
                     "open /data/.pmd_reg.new flags=0x20502 mode=0600 -> 0",
                     "chown /data/.pmd_reg.new uid=" + std::to_string(getuid()) + " gid=" + std::to_string(getgid()) +
                         " -> 0",
                     std::string("chmod /data/.pmd_reg.new mode=") + text + " -> 0"};
        } else {
            calls = {"lookup /data/pmd_reg flags=0x1 -> -2", "lookup /data/pmd_reg flags=0x0 -> -2",
                     "lookup /data flags=0x1 -> 0", "unlink /data/.pmd_reg.new -> -2",
                     "open /data/.pmd_reg.new flags=0x20502 mode=0600 -> 0"};
        }
        for (const std::string &line : {"write /data/.pmd_reg.new pos=0 count=" + count + " -> " + count,
                                        std::string("fsync /data/.pmd_reg.new datasync=0 -> 0"),
                                        std::string("close /data/.pmd_reg.new -> 0"),
                                        std::string("rename /data/.pmd_reg.new /data/pmd_reg -> 0"),
                                        std::string("open /data flags=0x10000 mode=0000 -> 0"),
                                        std::string("fsync /data datasync=0 -> 0"), std::string("close /data -> 0"),
                                        std::string("put /data")})
            calls.push_back(line);
        return calls;
    }

    unsigned mode_of(const std::string &board_path) const
    {
        struct stat st {};
        EXPECT_EQ(::stat(host_path(board_path).c_str(), &st), 0) << board_path;
        return st.st_mode & 07777;
    }
};

// One read of length bytes from the start; the buffer is zeroed first, so what the file did not
// have reads as zeros, and only a whole read succeeds. A missing file leaves the buffer alone.
TEST_F(pmd_file_test, ReadFillsTheBufferFromTheStartAndZerosWhatTheFileLacked)
{
    const bytes long_file = pattern(300, 3);
    struct read_case {
        const char *what;
        bool exists;
        bytes file;
        uint32_t length;
        int result;
        bytes buffer; // after the call, of 284 bytes
        std::string lines;
    };
    const std::string asked = file_line("client REG read operation in length 284 \n");
    const read_case cases[] = {
        {"missing", false, {}, 284, -1, bytes(284, 0xEE), asked + file_line("Failed to open REG file\n")},
        {"4 bytes", true, {1, 2, 3, 4}, 284, -1, joined(bytes{1, 2, 3, 4}, bytes(280, 0)),
         asked + file_line("REG operation performed on only 4 out of 284 asked \n")},
        {"empty", true, {}, 284, -1, bytes(284, 0),
         asked + file_line("Failed to read from REG\n") + file_line("REG operation performed on only 0 out of 284 asked \n")},
        {"exactly 284 bytes", true, bytes(long_file.begin(), long_file.begin() + 284), 284, 0,
         bytes(long_file.begin(), long_file.begin() + 284), asked},
        {"300 bytes", true, long_file, 284, 0, bytes(long_file.begin(), long_file.begin() + 284), asked},
        // Nothing asked, nothing moved: the one read returns 0, which the driver notes, and succeeds.
        {"length 0", true, long_file, 0, 0, bytes(284, 0xEE),
         file_line("client REG read operation in length 0 \n") + file_line("Failed to read from REG\n")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.exists)
            write_file(reg_file, c.file);
        else
            remove_file(reg_file);
        forget_so_far();
        bytes buffer(284, 0xEE);
        EXPECT_EQ(file_op(0, buffer, c.length, true), c.result);
        EXPECT_EQ(buffer, c.buffer);
        EXPECT_EQ(log_text(), c.lines);
        EXPECT_EQ(host::kfile_open_files(), 0u);
        if (c.exists) {
            EXPECT_EQ(host::kfile_call_lines(),
                      (strings{"open /data/pmd_reg flags=0x80 mode=0000 -> 0",
                               "fstat /data/pmd_reg -> 0 size=" + std::to_string(c.file.size()),
                               "read /data/pmd_reg pos=0 count=" + std::to_string(c.length) + " -> " +
                                   std::to_string(std::min<size_t>(c.length, c.file.size())),
                               "close /data/pmd_reg -> 0"}));
            EXPECT_EQ(read_file(reg_file), c.file) << "a read changed the file";
        }
    }
}

// The buffer goes to a new file beside the old one, made by the write alone, synced, then renamed
// over it, and the directory synced: exactly length bytes, whatever was there before, with the
// old file's mode and owner, or mode 0600 for a file made new.
TEST_F(pmd_file_test, WriteReplacesTheFileWithExactlyTheBuffer)
{
    const bytes image = pattern(284, 7);
    struct write_case {
        const char *what;
        bool exists;
        bytes before;
        uint32_t length;
    };
    const write_case cases[] = {
        {"missing", false, {}, 284},
        {"longer file", true, pattern(300, 1), 284},
        {"shorter file with another mode", true, {9, 9}, 284},
        {"length 0", true, pattern(300, 1), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.exists) {
            write_file(reg_file, c.before);
            ASSERT_EQ(::chmod(host_path(reg_file).c_str(), 0644), 0);
        } else {
            remove_file(reg_file);
        }
        forget_so_far();
        bytes buffer = image;
        EXPECT_EQ(file_op(0, buffer, c.length, false), 0);
        EXPECT_EQ(read_file(reg_file), bytes(image.begin(), image.begin() + c.length));
        EXPECT_EQ(mode_of(reg_file), c.exists ? 0644u : 0600u);
        EXPECT_FALSE(file_exists("/data/.pmd_reg.new"));
        EXPECT_EQ(buffer, image);
        EXPECT_EQ(log_text(), file_line("client REG write operation in length " + std::to_string(c.length) + " \n"));
        EXPECT_EQ(host::kfile_call_lines(), write_calls(c.length, c.exists, c.before.size(), 0644));
        EXPECT_EQ(host::kfile_open_files(), 0u);
    }
}

// Whatever step of a write fails, the result is -1 and the file holds, byte for byte and with its
// mode, what it held before. A failed sync of the directory comes after the rename: the new
// content is in place and the write counts as done.
TEST_F(pmd_file_test, AFailedWriteLeavesThePreviousFileWhole)
{
    const bytes before = pattern(284, 2);
    const bytes image = pattern(284, 8);
    const std::string asked = file_line("client REG write operation in length 284 \n");
    struct fault_case {
        const char *what;
        void (*inject)();
        int result;
        std::string lines;
    };
    const fault_case cases[] = {
        {"open refused", [] { host::kfile_fail_nth(host::file_op::open, 1, EACCES); }, -1,
         asked + file_line("Failed to open REG file\n")},
        {"lookup fails", [] { host::kfile_fail_nth(host::file_op::lookup, 1, EIO); }, -1,
         asked + file_line("Failed to open REG file\n")},
        {"attributes unreadable", [] { host::kfile_fail_nth(host::file_op::getattr, 1, EIO); }, -1,
         asked + file_line("Failed to open REG file\n")},
        {"its directory not found", [] { host::kfile_fail_nth(host::file_op::parent, 1, EIO); }, -1,
         asked + file_line("Failed to open REG file\n")},
        {"mode refused", [] { host::kfile_fail_nth(host::file_op::chmod, 1, EPERM); }, -1,
         asked + file_line("Failed to replace REG file\n")},
        // An owner the caller may not give: the caller's own stays, and the write goes on.
        {"owner refused", [] { host::kfile_fail_nth(host::file_op::chown, 1, EPERM); }, 0, asked},
        {"write fails", [] { host::kfile_fail_nth(host::file_op::write, 1, EIO); }, -1,
         asked + file_line("Failed to write to REG\n") + file_line("REG operation performed on only -5 out of 284 asked \n")},
        {"write one byte short", [] { host::kfile_short_by_nth(host::file_op::write, 1, 1); }, -1,
         asked + file_line("Failed to write to REG\n") +
             file_line("REG operation performed on only 283 out of 284 asked \n")},
        {"disk full", [] { host::kfile_fail_nth(host::file_op::write, 1, ENOSPC); }, -1,
         asked + file_line("Failed to write to REG\n") +
             file_line("REG operation performed on only -28 out of 284 asked \n")},
        {"sync fails", [] { host::kfile_fail_nth(host::file_op::fsync, 1, EIO); }, -1,
         asked + file_line("Failed to sync REG\n")},
        {"close fails", [] { host::kfile_fail_nth(host::file_op::close, 1, EIO); }, -1,
         asked + file_line("Failed to replace REG file\n")},
        {"rename fails", [] { host::kfile_fail_nth(host::file_op::rename, 1, EIO); }, -1,
         asked + file_line("Failed to replace REG file\n")},
        {"directory sync cannot open the directory", [] { host::kfile_fail_nth(host::file_op::open, 2, EIO); }, 0,
         asked + file_line("Failed to sync the directory of REG\n")},
        {"directory sync fails", [] { host::kfile_fail_nth(host::file_op::fsync, 2, EIO); }, 0,
         asked + file_line("Failed to sync the directory of REG\n")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        write_file(reg_file, before);
        ASSERT_EQ(::chmod(host_path(reg_file).c_str(), 0640), 0);
        forget_so_far();
        c.inject();
        bytes buffer = image;
        EXPECT_EQ(file_op(0, buffer, 284, false), c.result);
        EXPECT_EQ(read_file(reg_file), c.result == 0 ? image : before);
        EXPECT_EQ(mode_of(reg_file), 0640u);
        EXPECT_EQ(log_text(), c.lines);
        EXPECT_EQ(host::kfile_open_files(), 0u);
        EXPECT_FALSE(file_exists("/data/.pmd_reg.new"));
        host::kfile_reset(host::kfile_root());
    }
}

// A directory where the file should be is refused as soon as it is found, read or written, and
// it stays.
TEST_F(pmd_file_test, ADirectoryInPlaceOfTheFileFailsAndStays)
{
    remove_file(reg_file);
    ASSERT_EQ(::mkdir(host_path(reg_file).c_str(), 0755), 0);
    bytes buffer(284, 0xEE);
    EXPECT_EQ(file_op(0, buffer, 284, true), -1);
    EXPECT_EQ(log_text(), file_line("client REG read operation in length 284 \n") +
                              file_line("REG file is a directory, not a regular file\n") +
                              file_line("Failed to open REG file\n"));
    EXPECT_EQ(buffer, bytes(284, 0xEE));

    forget_so_far();
    EXPECT_EQ(file_op(0, buffer, 284, false), -1);
    EXPECT_EQ(log_text(), file_line("client REG write operation in length 284 \n") +
                              file_line("REG file is a directory, not a regular file\n") +
                              file_line("Failed to open REG file\n"));
    struct stat st {};
    ASSERT_EQ(::stat(host_path(reg_file).c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(host::kfile_open_files(), 0u);
}

// Only clients 0 and 1 name a file; any other number opens nothing, either way.
TEST_F(pmd_file_test, ClientsOutOfRangeTouchNothing)
{
    for (unsigned client : {2u, 255u}) {
        for (bool read : {true, false}) {
            SCOPED_TRACE(testing::Message() << "client " << client << (read ? " read" : " write"));
            forget_so_far();
            bytes buffer(16, 0xEE);
            EXPECT_EQ(file_op(client, buffer, 16, read), -1);
            EXPECT_EQ(log_text(), file_line("client is out of range \n"));
            EXPECT_TRUE(host::kfile_calls().empty());
            EXPECT_EQ(buffer, bytes(16, 0xEE));
        }
    }
}

} // namespace
