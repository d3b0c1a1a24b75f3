// The driver's two files under layouts someone else made: links at the temporary name and at the
// file, special files and directories in the file's place, a directory that cannot be written
// and a full disk. For each: the result, the lines, and that nothing changed but the file (and
// its temporary name), inside the board's root or outside it. Nothing hangs.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "driver/platform/kernel_errno.h"
#include "host/files.h"
#include "host/kernel_log.h"
#include "host/module_loader.h"
#include "tests/support/bringup.h"
#include "tests/support/driver_fixture.h"

namespace {

using namespace pmd_test;
using bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

std::string file_line(const std::string &message) { return dbg("pmd_dev_file_op", message); }

// What lies under a directory, name by name, without following links: type, mode, and the bytes
// or the link's text.
std::map<std::string, std::string> snapshot(const std::string &dir)
{
    std::map<std::string, std::string> seen;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().string();
        struct stat st {};
        if (lstat(name.c_str(), &st) != 0)
            continue;
        std::string what = std::to_string(st.st_mode) + " ";
        if (S_ISLNK(st.st_mode)) {
            what += fs::read_symlink(it->path()).string();
        } else if (S_ISREG(st.st_mode)) {
            std::ifstream in(name, std::ios::binary);
            what += std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        seen[name] = what;
    }
    return seen;
}

struct client {
    uint8_t number;
    const char *name;
    std::string path;
    std::string dir;
    std::string temp;
};

const client clients[] = {
    {0, "REG", "/data/pmd_reg", "/data", "/data/.pmd_reg.new"},
    {1, "IRAM", "/etc/pmd_fw_img.bin", "/etc", "/etc/.pmd_fw_img.bin.new"},
};

class hostile_layout_test : public driver_test {
public:
    void SetUp() override
    {
        boot();
        outside_ = dir_ + "/outside";
        fs::create_directories(outside_);
        std::ofstream(outside_ + "/victim") << "outside the root";
    }

    int file_op(uint8_t number, bytes &buffer, bool read)
    {
        return symbol<int(uint8_t, void *, uint32_t, int)>("pmd_dev_file_op")(
            number, buffer.data(), static_cast<uint32_t>(buffer.size()), read);
    }

    void link(const std::string &text, const std::string &board_path) const
    {
        ASSERT_EQ(symlink(text.c_str(), host_path(board_path).c_str()), 0) << board_path;
    }

    void put(const std::string &board_path, const std::string &text) const
    {
        std::ofstream(host_path(board_path), std::ios::binary) << text;
    }

    // A chain of n links from the client's file to c.dir/real: the file's name, then l1, l2, ...
    void chain(const client &c, int n) const
    {
        put(c.dir + "/real", "the real file");
        for (int i = n - 1; i >= 0; i--)
            link(i == n - 1 ? "real" : "l" + std::to_string(i + 1), i == 0 ? c.path : c.dir + "/l" + std::to_string(i));
    }

    // Every name of this test's layouts gone, the directories writable again.
    void clear(const client &c) const
    {
        chmod(host_path(c.dir).c_str(), 0755);
        std::error_code ignored;
        for (const std::string &p : {c.path, c.temp, c.dir + "/victim", c.dir + "/real", c.dir + "/somedir",
                                     c.dir + "/created", c.dir + "/nowhere", c.dir + "/sticky",
                                     c.dir + "/" + long_dir.substr(0, 100)})
            fs::remove_all(host_path(p), ignored);
        for (int i = 1; i <= 40; i++)
            fs::remove(host_path(c.dir + "/l" + std::to_string(i)), ignored);
    }

    // Three directories deep, a name of 300 bytes and more below the client's directory.
    static inline const std::string long_dir =
        std::string(100, 'a') + "/" + std::string(100, 'b') + "/" + std::string(100, 'c');

    std::string outside_;
};

// The layout a case makes; what a write of the client's file then returns and logs (after its
// "client ... write operation" line), and where the new bytes must land ("" for nowhere).
struct layout {
    const char *what;
    std::function<void(hostile_layout_test &, const client &)> make;
    int result;
    std::function<std::string(const client &)> lines;
    std::function<std::string(const client &)> lands;
    // The lines of a read of the file, after its "client ... read operation" line; none: not read.
    std::function<std::string(const client &)> read_lines = {};
};

std::string nothing(const client &) { return ""; }
std::string the_file(const client &c) { return c.path; }
std::string refused(const client &c, const std::string &kind)
{
    return file_line(std::string(c.name) + " file is a " + kind + ", not a regular file\n") +
           file_line(std::string("Failed to open ") + c.name + " file\n");
}

// A file behind more links than the kernel follows, or a loop of them: a line says so.
std::string too_many_links(const client &c)
{
    return file_line(std::string(c.name) + " file: more than 40 links lead to it, or a loop of links\n") +
           file_line(std::string("Failed to open ") + c.name + " file\n");
}

TEST_F(hostile_layout_test, EachLayoutGivesItsResultAndChangesNothingButTheFile)
{
    const bool privileged = geteuid() == 0;
    const layout layouts[] = {
        {"a link at the temporary name to a file inside the root",
         [](hostile_layout_test &t, const client &c) {
             t.put(c.dir + "/victim", "inside");
             t.link(c.dir + "/victim", c.temp);
         },
         0, nothing, the_file},
        {"a link at the temporary name to a file outside the root",
         // Followed as written from the host's side of the root, it would reach outside/victim.
         [](hostile_layout_test &t, const client &c) { t.link("../../outside/victim", c.temp); },
         0, nothing, the_file},
        {"a dangling link at the temporary name",
         [](hostile_layout_test &t, const client &c) { t.link("nowhere", c.temp); }, 0, nothing, the_file},
        {"the file a link to a file",
         [](hostile_layout_test &t, const client &c) {
             t.put(c.dir + "/real", "the real file");
             t.link("real", c.path);
         },
         0, nothing, [](const client &c) { return c.dir + "/real"; },
         [](const client &) { return std::string(); }},
        {"the file a link to a directory",
         [](hostile_layout_test &t, const client &c) {
             ASSERT_EQ(mkdir(t.host_path(c.dir + "/somedir").c_str(), 0755), 0);
             t.link("somedir", c.path);
         },
         -1, [](const client &c) { return refused(c, "directory"); }, nothing,
         [](const client &c) { return refused(c, "directory"); }},
        {"the file a link to itself",
         [](hostile_layout_test &t, const client &c) { t.link(c.path.substr(c.path.rfind('/') + 1), c.path); }, -1,
         too_many_links, nothing, too_many_links},
        {"the file a dangling link",
         [](hostile_layout_test &t, const client &c) { t.link(c.dir + "/created", c.path); }, 0, nothing,
         [](const client &c) { return c.dir + "/created"; }},
        {"a FIFO",
         [](hostile_layout_test &t, const client &c) { ASSERT_EQ(mkfifo(t.host_path(c.path).c_str(), 0600), 0); }, -1,
         [](const client &c) { return refused(c, "FIFO"); }, nothing,
         [](const client &c) { return refused(c, "FIFO"); }},
        {"a directory",
         [](hostile_layout_test &t, const client &c) { ASSERT_EQ(mkdir(t.host_path(c.path).c_str(), 0755), 0); }, -1,
         [](const client &c) { return refused(c, "directory"); }, nothing,
         [](const client &c) { return refused(c, "directory"); }},
        // A socket cannot be opened at all: the read fails at its open.
        {"a socket",
         [](hostile_layout_test &t, const client &c) {
             ASSERT_EQ(mknod(t.host_path(c.path).c_str(), S_IFSOCK | 0600, 0), 0);
         },
         -1, [](const client &c) { return refused(c, "socket"); }, nothing,
         [](const client &c) { return file_line(std::string("Failed to open ") + c.name + " file\n"); }},
        // Whoever may write anyway (root) writes; anyone else finds the temporary file cannot be made.
        {"a read-only directory",
         [](hostile_layout_test &t, const client &c) {
             t.put(c.path, "old");
             ASSERT_EQ(chmod(t.host_path(c.dir).c_str(), 0555), 0);
         },
         privileged ? 0 : -1,
         [&](const client &c) {
             return privileged ? std::string() : file_line(std::string("Failed to open ") + c.name + " file\n");
         },
         [&](const client &c) { return privileged ? c.path : std::string(); }},
        {"a full filesystem",
         [](hostile_layout_test &t, const client &c) {
             t.put(c.path, "old");
             host::kfile_fail_nth(host::file_op::write, 1, ENOSPC);
         },
         -1,
         [](const client &c) {
             return file_line(std::string("Failed to write to ") + c.name + "\n") +
                    file_line(std::string(c.name) + " operation performed on only -28 out of 284 asked \n");
         },
         nothing},
        // Links are followed as the kernel follows them, up to 40 in all.
        {"the file at the end of a chain of 20 links", [](hostile_layout_test &t, const client &c) { t.chain(c, 20); },
         0, nothing, [](const client &c) { return c.dir + "/real"; }, [](const client &) { return std::string(); }},
        {"the file at the end of a chain of 40 links", [](hostile_layout_test &t, const client &c) { t.chain(c, 40); },
         0, nothing, [](const client &c) { return c.dir + "/real"; }, [](const client &) { return std::string(); }},
        {"a chain of 41 links", [](hostile_layout_test &t, const client &c) { t.chain(c, 41); }, -1, too_many_links,
         nothing, too_many_links},
        // A link's text, and the file's name past it, as long as a path may be.
        {"the file a link to a name of 300 bytes and more",
         [](hostile_layout_test &t, const client &c) {
             fs::create_directories(t.host_path(c.dir + "/" + long_dir));
             t.put(c.dir + "/" + long_dir + "/real", "the real file");
             t.link(long_dir + "/real", c.path);
         },
         0, nothing, [](const client &c) { return c.dir + "/" + long_dir + "/real"; },
         [](const client &) { return std::string(); }},
    };
    std::vector<layout> all(std::begin(layouts), std::end(layouts));
    // A link planted by another user in a sticky, world-writable directory is not followed, by
    // root least of all (fs.protected_symlinks): the file it leads to is neither read nor
    // replaced. Only root can give a link another owner.
    if (privileged)
        all.push_back({"the file a link another user planted in a sticky directory",
                       [](hostile_layout_test &t, const client &c) {
                           t.put(c.dir + "/victim", "not the driver's");
                           ASSERT_EQ(mkdir(t.host_path(c.dir + "/sticky").c_str(), 0777), 0);
                           ASSERT_EQ(chmod(t.host_path(c.dir + "/sticky").c_str(), 01777), 0);
                           t.link("../victim", c.dir + "/sticky/planted");
                           ASSERT_EQ(lchown(t.host_path(c.dir + "/sticky/planted").c_str(), 1234, 1234), 0);
                           t.link("sticky/planted", c.path);
                       },
                       -1,
                       [](const client &c) { return file_line(std::string("Failed to open ") + c.name + " file\n"); },
                       nothing,
                       [](const client &c) { return file_line(std::string("Failed to open ") + c.name + " file\n"); }});
    const bytes image = pattern(284, 5);
    for (const auto &c : clients) {
        for (const auto &l : all) {
            SCOPED_TRACE(std::string(c.name) + ": " + l.what);
            clear(c);
            l.make(*this, c);
            const auto root_before = snapshot(root_);
            const auto outside_before = snapshot(outside_);
            host::log_clear();
            bytes buffer = image;
            EXPECT_EQ(file_op(c.number, buffer, false), l.result);
            EXPECT_EQ(log_text(), file_line(std::string("client ") + c.name + " write operation in length 284 \n") +
                                      l.lines(c));
            EXPECT_EQ(host::kfile_open_files(), 0u);
            host::kfile_reset(host::kfile_root());
            chmod(host_path(c.dir).c_str(), 0755);
            // The bytes where they belong, and nothing else changed: the temporary name is gone.
            const std::string lands = l.lands(c);
            auto root_after = snapshot(root_);
            EXPECT_EQ(root_after.count(host_path(c.temp)), 0u);
            if (!lands.empty()) {
                EXPECT_EQ(read_file(lands), image);
                root_after.erase(host_path(lands));
            }
            auto expected = root_before;
            expected.erase(host_path(c.temp));
            if (!lands.empty())
                expected.erase(host_path(lands));
            if (root_before.count(host_path(c.dir)) != 0)
                root_after[host_path(c.dir)] = expected[host_path(c.dir)]; // its own mode set back above
            EXPECT_EQ(root_after, expected);
            EXPECT_EQ(snapshot(outside_), outside_before);
            if (l.read_lines) {
                host::log_clear();
                bytes read_back(284, 0xEE);
                const int read = file_op(c.number, read_back, true);
                const std::string lines = l.read_lines(c);
                EXPECT_EQ(read, lines.empty() ? 0 : -1);
                EXPECT_EQ(log_text(),
                          file_line(std::string("client ") + c.name + " read operation in length 284 \n") + lines);
                if (lines.empty()) {
                    EXPECT_EQ(read_back, image);
                }
            }
        }
        clear(c);
    }
}

// A load that finds a FIFO at either file fails at once, saying what it found, instead of waiting
// for a writer that never comes; with a regular file there again, the next load goes through.
TEST_F(hostile_layout_test, ALoadFindingAFifoAtEitherFileFailsAtOnce)
{
    for (const auto &c : clients) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(host::rmmod(), 0);
        clear(c);
        ASSERT_EQ(mkfifo(host_path(c.path).c_str(), 0600), 0);
        host::log_clear();
        const host::insmod_result failed = host::insmod(driver_module_path());
        EXPECT_TRUE(failed.init_ran);
        EXPECT_EQ(failed.init_result, -1);
        const std::string refusal =
            c.number == 0 ? refused(c, "FIFO")
                          : dbg("pmd_get_file_len", "IRAM file is a FIFO, not a regular file\n") +
                                dbg("pmd_get_file_len", "Fail to open pmd_sw_img \n");
        EXPECT_NE(log_text().find(refusal), std::string::npos) << log_text();
        clear(c);
        if (c.number == 1)
            write_file(c.path, test_firmware());
        ASSERT_TRUE(host::insmod(driver_module_path()).loaded);
    }
}

} // namespace
