// A write of either file stopped at every step of its way: each file operation in turn failing,
// and the writing process killed right after each one. Whatever the step, the file holds the
// whole old content or the whole new content, with the old file's mode, a link to it stays the
// link it was, a later load takes the file and nothing else for it, and the next write goes
// through. Each sweep ends at the first step the writer never reaches.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/control/pmd_ioctl.h"
#include "driver/platform/kernel_errno.h"
#include "host/board.h"
#include "host/chrdev.h"
#include "host/file_table.h"
#include "host/files.h"
#include "host/user_request.h"
#include "tests/support/bringup.h"
#include "tests/support/driver_fixture.h"

namespace {

using namespace pmd_test;
using bytes = std::vector<uint8_t>;
using strings = std::vector<std::string>;

constexpr unsigned laser_dev_major = 239;

enum class act { store, firmware_write, load };

struct file_writer {
    const char *what;
    act how;
    std::string path;        // the board's file written
    std::string replacement; // where the new content goes first
    bytes before;            // none at all when `existed` is false
    bytes after;
    uint16_t view_address;   // calibration file: the register whose stored value a load shows
    size_t view_offset;      // and that register's word in the file
    strings calls;           // the file operations of an undisturbed write, without results
    bool existed = true;     // whether there was a file before the write
    unsigned mode = 0600;    // the file's, before and after
    std::string link = {};   // a link to the file, the name the driver knows it by
    std::string link_text = {};
};

std::string octal(unsigned mode)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04o", mode);
    return text;
}

// The calls of an undisturbed write of len bytes to the file at path, which had `mode` (0: there
// was none), found through the link at `link` when there is one: the file looked up as an open
// finds it (through the link), its directory found, the replacement made beside it and renamed
// over it, the directory synced.
strings replacing(const std::string &path, size_t len, unsigned mode, const std::string &link = "")
{
    const std::string dir = path.substr(0, path.rfind('/'));
    const std::string base = path.substr(path.rfind('/') + 1);
    const std::string replacement = dir + "/." + base + ".new";
    const std::string name = link.empty() ? path : link;
    strings calls;
    if (mode == 0) {
        calls = {"lookup " + name + " flags=0x1", "lookup " + name + " flags=0x0", "lookup " + dir + " flags=0x1"};
    } else {
        calls = {"lookup " + name + " flags=0x1", "getattr " + name, "parent " + name, "put " + name};
    }
    calls.push_back("unlink " + replacement);
    calls.push_back("open " + replacement + " flags=0x20502 mode=0600");
    if (mode != 0) {
        calls.push_back("chown " + replacement + " uid=" + std::to_string(getuid()) + " gid=" + std::to_string(getgid()));
        calls.push_back("chmod " + replacement + " mode=" + octal(mode));
    }
    for (const auto &c : {"write " + replacement + " pos=0 count=" + std::to_string(len), "fsync " + replacement + " datasync=0",
                          "close " + replacement, "rename " + replacement + " " + path,
                          "open " + dir + " flags=0x10000 mode=0000", "fsync " + dir + " datasync=0", "close " + dir,
                          "put " + dir})
        calls.push_back(c);
    return calls;
}

bytes with_word(bytes b, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; i++)
        b[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
    return b;
}

const std::vector<file_writer> &writers()
{
    static const std::vector<file_writer> all = [] {
        const std::string reg = "/data/pmd_reg", reg_new = "/data/.pmd_reg.new";
        const std::string fw = "/etc/pmd_fw_img.bin", fw_new = "/etc/.pmd_fw_img.bin.new";
        const std::string flash = "/data/flash/pmd_reg", flash_new = "/data/flash/.pmd_reg.new";
        const bytes calibration = pattern(284, 3);
        const bytes short_file = {0xA1, 0xB2, 0xC3, 0xD4};
        const strings firmware_read = {"open " + fw + " flags=0x80 mode=0000", "fstat " + fw,
                                       "read " + fw + " pos=0 count=8", "close " + fw};
        const strings reg_read = {"open " + reg + " flags=0x80 mode=0000", "fstat " + reg,
                                  "read " + reg + " pos=0 count=284", "close " + reg};
        const strings short_load = joined(joined(reg_read, replacing(reg, 284, 0640)), firmware_read);
        const strings new_load = joined(joined(strings{reg_read[0]}, replacing(reg, 284, 0)), firmware_read);
        file_writer through_link{"a calibration store through a link", act::store, flash, flash_new, calibration,
                                 with_word(calibration, 0x104, 0x11223344), 0x294, 0x104,
                                 replacing(flash, 284, 0604, reg), true, 0604, reg, "flash/pmd_reg"};
        return std::vector<file_writer>{
            {"a calibration store", act::store, reg, reg_new, calibration, with_word(calibration, 0x104, 0x11223344),
             0x294, 0x104, replacing(reg, 284, 0640), true, 0640},
            {"a write of the firmware image", act::firmware_write, fw, fw_new, pattern(100, 1), pattern(300, 5), 0, 0,
             replacing(fw, 300, 0644), true, 0644},
            {"the load making a short calibration file whole", act::load, reg, reg_new, short_file,
             joined(short_file, bytes(280, 0)), 0x600, 0, short_load, true, 0640},
            {"the load creating a missing calibration file", act::load, reg, reg_new, {}, bytes(284, 0), 0x600, 0,
             new_load, false, 0600},
            through_link,
        };
    }();
    return all;
}

// A child's end: the board's threads joined first, so that nothing of it runs on (and a
// sanitizer's exit has no other thread to wait for), then no destructor or exit handler of the
// test process.
[[noreturn]] void child_exit(int status)
{
    host::board_stop();
    _exit(status);
}

std::string without_result(const std::string &line)
{
    const auto arrow = line.find(" -> ");
    return arrow == std::string::npos ? line : line.substr(0, arrow);
}

// 1-based: the call after which the new content is in place.
size_t rename_step(const file_writer &w)
{
    for (size_t i = 0; i < w.calls.size(); i++)
        if (w.calls[i].rfind("rename ", 0) == 0)
            return i + 1;
    return 0;
}

class file_crash_test : public driver_test {
protected:
    // The files as they are before the write: the writer's, the firmware image for a boot, and
    // no replacement left from before.
    void set_files(const file_writer &w)
    {
        ASSERT_EQ(host::board_prepare_root(root_), "");
        write_file("/etc/pmd_fw_img.bin", test_firmware());
        remove_file("/data/pmd_reg");
        if (!w.link.empty()) {
            std::filesystem::create_directories(host_path(w.path.substr(0, w.path.rfind('/'))));
            ASSERT_EQ(symlink(w.link_text.c_str(), host_path(w.link).c_str()), 0);
        }
        if (w.existed) {
            write_file(w.path, w.before);
            ASSERT_EQ(chmod(host_path(w.path).c_str(), w.mode), 0);
        }
        remove_file(w.replacement);
    }

    // The file's mode, and a link to it as it was: whatever the write did or did not do.
    void expect_mode_and_link(const file_writer &w) const
    {
        struct stat st {};
        if (lstat(host_path(w.path).c_str(), &st) == 0) {
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_mode & 07777, w.mode);
        }
        if (w.link.empty())
            return;
        char text[256] = {};
        ASSERT_GT(readlink(host_path(w.link).c_str(), text, sizeof text - 1), 0) << "the link is gone";
        EXPECT_EQ(std::string(text), w.link_text);
    }

    // A request writer's request on laser_dev: its result.
    static long request(const file_writer &w, const host::device_fd &dev)
    {
        if (w.how == act::store) {
            const uint32_t value = 0x11223344;
            bytes data(sizeof value);
            std::memcpy(data.data(), &value, sizeof value);
            return host::user_request_ioctl(dev.get(), PMD_IOCTL_FILE_REG_WRITE, 0, w.view_address, data);
        }
        bytes data = w.after;
        return host::user_request_ioctl(dev.get(), PMD_IOCTL_FILE_WRITE, 1, 0, data);
    }

    // On a started board, the whole write: the load and, for a request writer, its request. The
    // request's result, or the load's; -100 when the driver a request needs did not load.
    long write(const file_writer &w)
    {
        if (w.how == act::load)
            return host::insmod(driver_module_path()).init_result;
        if (!host::insmod(driver_module_path()).loaded)
            return -100;
        return request(w, host::device_fd(host::chrdev_open(laser_dev_major, 0)));
    }

    // On a loaded driver, what the load took from the file, as a user sees it on laser_dev.
    static bytes view(const file_writer &w)
    {
        host::device_fd dev(host::chrdev_open(laser_dev_major, 0));
        bytes seen(w.how == act::firmware_write ? 16 : 4);
        const unsigned cmd = w.how == act::firmware_write ? PMD_IOCTL_I2C_READ : PMD_IOCTL_FILE_REG_READ;
        const uint8_t client = w.how == act::firmware_write ? 1 : 0;
        if (host::user_request_ioctl(dev.get(), cmd, client, w.view_address, seen) != 0)
            return {};
        if (w.how != act::firmware_write) {
            uint32_t value;
            std::memcpy(&value, seen.data(), sizeof value);
            seen = with_word(bytes(4), 0, value);
        }
        return seen;
    }
    static bytes view_of(const file_writer &w, const bytes &file)
    {
        const size_t n = w.how == act::firmware_write ? 16 : 4;
        return bytes(file.begin() + static_cast<long>(w.view_offset),
                     file.begin() + static_cast<long>(w.view_offset + n));
    }

    // What lies beside the file: only it and its replacement may.
    strings strays(const file_writer &w) const
    {
        const std::string dir = w.path.substr(0, w.path.rfind('/'));
        strings found;
        for (const auto &entry : std::filesystem::directory_iterator(host_path(dir))) {
            const std::string name = dir + "/" + entry.path().filename().string();
            if (name != w.path && name != w.replacement && name != "/etc/pmd_fw_img.bin")
                found.push_back(name);
        }
        return found;
    }

    // After a write stopped or failed: the file is the old content or the new, whole; a load then
    // shows that content, and the write, made again, goes through. `expect_new` says which.
    void expect_whole_and_recoverable(const file_writer &w, bool expect_new)
    {
        EXPECT_EQ(read_file(w.path), expect_new ? w.after : w.before);
        EXPECT_EQ(file_exists(w.path), expect_new || w.existed);
        EXPECT_EQ(strays(w), strings{});
        expect_mode_and_link(w);
        start_board();
        const bytes file = read_file(w.path);
        if (w.how == act::load) {
            EXPECT_EQ(write(w), 0);
        } else {
            ASSERT_TRUE(load().loaded);
            EXPECT_EQ(view(w), view_of(w, file)) << "a load took something else than the file";
            ASSERT_EQ(host::rmmod(), 0);
            EXPECT_EQ(write(w), 0);
        }
        EXPECT_EQ(read_file(w.path), w.after);
        EXPECT_FALSE(file_exists(w.replacement));
        expect_mode_and_link(w);
        host::board_stop();
    }
};

// Every call of each operation in turn fails (a short transfer too, for writes); the result says
// whether the file was replaced, and the file is the one the result says, whole. The sweep of an
// operation ends at the call the write no longer makes, which leaves the write as undisturbed.
// Two steps may fail without failing the write: taking away what lay at the replacement's name
// (the exclusive open after it is what counts) and giving the replacement the old file's owner,
// which only a caller allowed to may.
TEST_F(file_crash_test, EveryFileOperationOfAWriteFailingInTurn)
{
    struct fault {
        host::file_op op;
        bool short_by_one;
    };
    std::vector<fault> faults;
    for (auto op : {host::file_op::open, host::file_op::read, host::file_op::write, host::file_op::fsync,
                    host::file_op::fstat, host::file_op::chmod, host::file_op::chown, host::file_op::close,
                    host::file_op::lookup, host::file_op::getattr, host::file_op::parent, host::file_op::unlink,
                    host::file_op::rename})
        faults.push_back({op, false});
    faults.push_back({host::file_op::write, true});
    for (const auto &w : writers()) {
        if (w.how == act::load)
            continue; // the load under file faults is the bring-up's sweep: an unreadable file is made afresh
        const size_t renamed = rename_step(w);
        for (const auto &f : faults) {
            const std::string op = host::file_op_name(f.op);
            for (uint64_t n = 1;; n++) {
                SCOPED_TRACE(std::string(w.what) + ": " + op + " " + std::to_string(n) +
                             (f.short_by_one ? " one byte short" : " failing"));
                set_files(w);
                start_board();
                ASSERT_TRUE(load().loaded);
                host::device_fd dev(host::chrdev_open(laser_dev_major, 0));
                host::kfile_calls_clear();
                if (f.short_by_one)
                    host::kfile_short_by_nth(f.op, n, 1);
                else
                    host::kfile_fail_nth(f.op, n, EIO);
                const long result = request(w, dev);
                const strings made = host::kfile_call_lines();
                EXPECT_EQ(host::kfile_open_files(), 0u);
                // The call of the write the fault was aimed at, by the undisturbed write's calls.
                size_t hit = 0;
                for (size_t i = 0, seen = 0; i < w.calls.size() && hit == 0; i++)
                    if (w.calls[i].rfind(op + " ", 0) == 0 && ++seen == n)
                        hit = i + 1;
                if (hit == 0) {
                    // Unused: the write went as undisturbed, and this operation's sweep ends.
                    EXPECT_EQ(result, 0);
                    strings undisturbed;
                    for (const auto &line : made)
                        undisturbed.push_back(without_result(line));
                    EXPECT_EQ(undisturbed, w.calls);
                    dev.close();
                    expect_whole_and_recoverable(w, true);
                    break;
                }
                // Up to the call aimed at, the undisturbed write's calls; that one failed; nothing
                // is renamed after a failure before the rename.
                const bool tolerated = f.op == host::file_op::chown || f.op == host::file_op::unlink;
                const bool replaced = hit > renamed || tolerated;
                EXPECT_EQ(result, replaced ? 0 : -1);
                ASSERT_GE(made.size(), hit);
                for (size_t i = 0; i < hit; i++)
                    EXPECT_EQ(without_result(made[i]), w.calls[i]);
                EXPECT_EQ(made[hit - 1].substr(made[hit - 1].rfind(" -> ")),
                          f.short_by_one ? " -> " + std::to_string(w.after.size() - 1) : std::string(" -> -5"));
                if (!replaced) {
                    for (const auto &line : made) {
                        const bool renamed_now =
                            line.rfind("rename ", 0) == 0 && line.substr(line.rfind(" -> ")) == " -> 0";
                        EXPECT_FALSE(renamed_now) << line;
                    }
                }
                if (w.how == act::store) {
                    EXPECT_EQ(view(w), view_of(w, replaced ? w.after : w.before)) << "the image left the file";
                }
                dev.close();
                expect_whole_and_recoverable(w, replaced);
            }
        }
    }
}

// The writer is a process of its own, killed right after its Nth file operation from the start
// of the write, for N = 1, 2, ... until it finishes before its Nth: the kill is then never reached.
TEST_F(file_crash_test, AWriterKilledAfterEachStep)
{
    for (const auto &w : writers()) {
        const size_t renamed = rename_step(w);
        for (size_t n = 1;; n++) {
            SCOPED_TRACE(std::string(w.what) + ": killed after step " + std::to_string(n));
            set_files(w);
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                // The board and its threads live in this process alone.
                start_board();
                host::device_fd dev;
                if (w.how != act::load) {
                    if (!load().loaded)
                        child_exit(2);
                    dev = host::device_fd(host::chrdev_open(laser_dev_major, 0));
                }
                size_t step = 0;
                host::kfile_after_call([&](const host::file_call &) {
                    if (++step == n)
                        raise(SIGKILL);
                });
                const long result =
                    w.how == act::load ? host::insmod(driver_module_path()).init_result : request(w, dev);
                dev.close();
                child_exit(result == 0 ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            if (!(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)) {
                // Done before step n: every step was a crash point, and the write went through.
                ASSERT_TRUE(WIFEXITED(status)) << status;
                EXPECT_EQ(WEXITSTATUS(status), 0);
                EXPECT_EQ(n, w.calls.size() + 1) << "the write made another number of file operations";
                EXPECT_EQ(read_file(w.path), w.after);
                break;
            }
            ASSERT_LE(n, w.calls.size()) << "killed after a step the undisturbed write does not make";
            const bool replaced = n >= renamed;
            // The parent stays single-threaded for the next fork: a load checks the file in a child.
            EXPECT_EQ(read_file(w.path), replaced ? w.after : w.before);
            EXPECT_EQ(file_exists(w.path), replaced || w.existed);
            EXPECT_EQ(strays(w), strings{});
            expect_mode_and_link(w);
            const pid_t checker = fork();
            ASSERT_GE(checker, 0);
            if (checker == 0) {
                const bytes file = read_file(w.path);
                start_board();
                if (w.how != act::load) {
                    if (!load().loaded)
                        child_exit(2);
                    if (view(w) != view_of(w, file))
                        child_exit(3);
                    if (host::rmmod() != 0)
                        child_exit(4);
                }
                if (write(w) != 0)
                    child_exit(5);
                child_exit(read_file(w.path) == w.after && !file_exists(w.replacement) ? 0 : 6);
            }
            ASSERT_EQ(waitpid(checker, &status, 0), checker);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << "after the kill, a load or the next write went wrong: status " << status;
        }
    }
}

} // namespace
