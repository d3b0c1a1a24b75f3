// Files from kernel context on a board whose root is a fresh directory of the test: what each
// operation returns and does to the host's files, the translation of the target's open flags,
// exact modes, paths kept under the root, the fault hooks and the call record, and what a module
// leaves open.
#include <fcntl.h>

// The host's values, before the target's header takes their names.
namespace {
constexpr int host_o_rdonly = O_RDONLY;
constexpr int host_o_wronly = O_WRONLY;
constexpr int host_o_rdwr = O_RDWR;
constexpr int host_o_creat = O_CREAT;
constexpr int host_o_trunc = O_TRUNC;
constexpr int host_o_directory = O_DIRECTORY;
constexpr int host_o_excl = O_EXCL;
constexpr int host_o_nofollow = O_NOFOLLOW;
constexpr int host_o_nonblock = O_NONBLOCK;
} // namespace
#undef O_RDONLY
#undef O_WRONLY
#undef O_RDWR
#undef O_CREAT
#undef O_TRUNC
#undef O_DIRECTORY
#undef O_EXCL
#undef O_NOFOLLOW
#undef O_NONBLOCK

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "driver/platform/kernel_errno.h"
#include "driver/platform/kernel_fs.h"
#include "host/board.h"
#include "host/chrdev.h"
#include "host/context.h"
#include "host/files.h"
#include "host/module_loader.h"
#include "tests/support/driver_fixture.h"

namespace {

using strings = std::vector<std::string>;
using host::file_op;

constexpr int write_flags = O_RDWR | O_CREAT | O_TRUNC; // how the driver writes a file whole

long result_of(const struct file *f)
{
    return IS_ERR(f) ? PTR_ERR(f) : 0;
}

class Files : public pmd_test::driver_test {
protected:
    void SetUp() override { start_board(); }

    void put(const std::string &board_path, const std::string &content)
    {
        std::ofstream(host_path(board_path), std::ios::binary | std::ios::trunc) << content;
    }

    std::string content(const std::string &board_path) const
    {
        std::ifstream in(host_path(board_path), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    bool exists(const std::string &board_path) const
    {
        struct stat st {};
        return lstat(host_path(board_path).c_str(), &st) == 0;
    }

    unsigned mode_of(const std::string &board_path) const
    {
        struct stat st {};
        EXPECT_EQ(stat(host_path(board_path).c_str(), &st), 0) << board_path;
        return st.st_mode & 07777;
    }

    // An open file; a failed open fails the test.
    // A call on names of the directory `dir`, as the driver makes it: the directory found, the
    // call on it, the directory let go. The lookup's result where it fails.
    static int in_dir(const std::string &dir, const std::function<int(struct path *)> &call)
    {
        struct path found {};
        const int rc = kern_path(dir.c_str(), LOOKUP_FOLLOW, &found);
        if (rc != 0)
            return rc;
        const int result = call(&found);
        path_put(&found);
        return result;
    }
    static int rename_in(const std::string &dir, const char *from, const char *to)
    {
        return in_dir(dir, [&](struct path *d) { return kern_renameat(d, from, to); });
    }

    struct file *open(const std::string &board_path, int flags, umode_t mode = 0)
    {
        struct file *f = filp_open(board_path.c_str(), flags, mode);
        EXPECT_FALSE(IS_ERR(f)) << board_path << ": " << result_of(f);
        return IS_ERR(f) ? nullptr : f;
    }

    long read_at(struct file *f, loff_t pos, size_t count, std::string *out = nullptr)
    {
        std::string buffer(count, '\0');
        const long n = kernel_read(f, buffer.data(), count, &pos);
        if (out != nullptr)
            *out = buffer.substr(0, n > 0 ? static_cast<size_t>(n) : 0);
        return n;
    }

    long write_at(struct file *f, loff_t pos, const std::string &bytes)
    {
        return kernel_write(f, bytes.data(), bytes.size(), &pos);
    }
};

// --- the root ---------------------------------------------------------------------------------

TEST_F(Files, BoardStartMakesTheRootAndItsDirectories)
{
    // The fixture's root did not exist before the board started; nor do these, nor their parents.
    // A relative root is taken from where the board started.
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    for (const std::string &root : {root_, root_ + "/missing/deeper", std::string("relative/root")}) {
        SCOPED_TRACE(root);
        host::board_options options;
        options.root = root;
        ASSERT_EQ(host::board_start({}, options), "");
        const std::string absolute = root[0] == '/' ? root : dir_ + "/" + root;
        EXPECT_EQ(host::kfile_root(), absolute);
        for (const char *dir : {"/etc", "/data"})
            EXPECT_TRUE(std::filesystem::is_directory(absolute + dir)) << dir;
    }
}

TEST_F(Files, BoardStartRefusesARootItCannotUse)
{
    host::board_stop();
    std::filesystem::remove_all(root_);
    put("", "a file where the root should be");
    const std::string under_file = root_ + "/deeper";
    struct row {
        std::string root;
        std::string error;
    };
    const row rows[] = {
        {"", "board: no root directory for the board's files"},
        {root_, "board: cannot create " + root_ + "/etc: Not a directory"},
        {under_file, "board: cannot create " + under_file + "/etc: Not a directory"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.root);
        host::board_options options;
        options.root = r.root;
        EXPECT_EQ(host::board_start({}, options), r.error);
        EXPECT_FALSE(host::board_running());
    }

    // A data directory that is a file is no directory for the register file either.
    std::filesystem::remove(root_);
    std::filesystem::create_directories(root_ + "/etc");
    put("/data", "");
    host::board_options options;
    options.root = root_;
    EXPECT_EQ(host::board_start({}, options), "board: cannot create " + root_ + "/data: Not a directory");
}

TEST_F(Files, BoardStartRefusesARootThatIsNotWritable)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "running as root, which may write to any directory";
    host::board_stop();
    ASSERT_EQ(chmod(root_.c_str(), 0555), 0);
    host::board_options options;
    options.root = root_;
    const std::string error = host::board_start({}, options);
    chmod(root_.c_str(), 0755);
    EXPECT_EQ(error, "board: root " + root_ + " is not writable: Permission denied");
    EXPECT_FALSE(host::board_running());
}

// --- open ---------------------------------------------------------------------------------------

// What filp_open returns for each path and flags, and the host's flags it opened with.
TEST_F(Files, OpenResults)
{
    put("/data/pmd_reg", "abcd");
    // The trace file of the test lies beside the root: ".." would reach it.
    const std::string outside = "/../" + trace_path_.substr(dir_.size() + 1);
    const int host_write = host_o_rdwr | host_o_creat | host_o_trunc;
    struct row {
        std::string path;
        int flags;
        umode_t mode;
        long result;
        int host_flags; // -1: flags the target does not have
    };
    const row rows[] = {
        {"/data/pmd_reg", O_RDONLY, 0, 0, host_o_rdonly},
        {"/data/pmd_reg", O_WRONLY, 0, 0, host_o_wronly},
        {"/data/pmd_reg", O_RDWR | O_TRUNC, 0, 0, host_o_rdwr | host_o_trunc},
        {"/data/missing", O_RDONLY, 0, -ENOENT, host_o_rdonly},
        {"/data/new", write_flags, 0600, 0, host_write},
        {"/nodir/new", write_flags, 0600, -ENOENT, host_write},
        // A directory where a file is expected: read-only it opens, as the kernel's does.
        {"/data", write_flags, 0600, -EISDIR, host_write},
        {"/data", O_WRONLY, 0, -EISDIR, host_o_wronly},
        {"/data", O_RDONLY, 0, 0, host_o_rdonly},
        {"/data", O_RDONLY | O_DIRECTORY, 0, 0, host_o_rdonly | host_o_directory},
        {"/data/pmd_reg", O_RDONLY | O_DIRECTORY, 0, -ENOTDIR, host_o_rdonly | host_o_directory},
        {"/data/pmd_reg/x", O_RDONLY, 0, -ENOTDIR, host_o_rdonly},
        {"//data/./pmd_reg", O_RDONLY, 0, 0, host_o_rdonly},
        {"/data/..pmd_reg", O_RDONLY, 0, -ENOENT, host_o_rdonly},
        // Only absolute paths, and none leads outside the root: ".." stops there.
        {"data/pmd_reg", O_RDONLY, 0, -EINVAL, host_o_rdonly},
        {"", O_RDONLY, 0, -EINVAL, host_o_rdonly},
        {outside, O_RDONLY, 0, -ENOENT, host_o_rdonly},
        {"/data/../data/pmd_reg", O_RDONLY, 0, 0, host_o_rdonly},
        {"/..", O_RDONLY | O_DIRECTORY, 0, 0, host_o_rdonly | host_o_directory},
        {"/../../data/pmd_reg", O_RDONLY, 0, 0, host_o_rdonly},
        // The flags of an open that makes its file or fails, and of one that cannot block.
        {"/data/pmd_reg", write_flags | O_EXCL, 0600, -EEXIST, host_write | host_o_excl},
        {"/data/excl", O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600, 0,
         host_o_rdwr | host_o_creat | host_o_excl | host_o_nofollow},
        {"/data/pmd_reg", O_RDONLY | O_NOFOLLOW, 0, 0, host_o_rdonly | host_o_nofollow},
        {"/data/pmd_reg", O_RDONLY | O_NONBLOCK, 0, 0, host_o_rdonly | host_o_nonblock},
        // Flags the target does not have, among them the host's own values where they differ.
        {"/data/pmd_reg", O_WRONLY | O_RDWR, 0, -EINVAL, -1},
        {"/data/pmd_reg", O_RDONLY | 0x4, 0, -EINVAL, -1},
        {"/data/pmd_reg", O_RDONLY | 0x40, 0, -EINVAL, -1},
        {"/data/pmd_reg", O_RDONLY | 0x800, 0, -EINVAL, -1},
        {"/data/pmd_reg", O_RDONLY | 0x8000, 0, -EINVAL, -1},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.path + " flags " + std::to_string(r.flags));
        host::kfile_calls_clear();
        struct file *f = filp_open(r.path.c_str(), r.flags, r.mode);
        EXPECT_EQ(result_of(f), r.result);
        const auto calls = host::kfile_calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].host_flags, r.host_flags);
        EXPECT_EQ(calls[0].result, r.result);
        if (!IS_ERR(f)) {
            EXPECT_EQ(f->f_op, nullptr);
            EXPECT_EQ(filp_close(f, nullptr), 0);
        }
    }
    EXPECT_EQ(host::kfile_open_files(), 0u);
    EXPECT_EQ(content("/data/pmd_reg"), ""); // truncated by its O_TRUNC row only
}

// The translated flags do on the host what they say on the target.
TEST_F(Files, OpenFlagsDoWhatTheySay)
{
    struct row {
        int flags;
        size_t size_after_open;
        long read; // 4 bytes asked for at 0
        long write; // 2 bytes at 0
    };
    const row rows[] = {
        {O_RDONLY, 4, 4, -EBADF},
        {O_WRONLY, 4, -EBADF, 2},
        {O_RDWR, 4, 4, 2},
        {O_RDWR | O_TRUNC, 0, 0, 2},
        {O_WRONLY | O_CREAT | O_TRUNC, 0, -EBADF, 2},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.flags);
        put("/data/f", "abcd");
        struct file *f = open("/data/f", r.flags, 0600);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(content("/data/f").size(), r.size_after_open);
        EXPECT_EQ(read_at(f, 0, 4), r.read);
        EXPECT_EQ(write_at(f, 0, "xy"), r.write);
        EXPECT_EQ(filp_close(f, nullptr), 0);
    }
    std::filesystem::remove(host_path("/data/f"));
    struct file *created = open("/data/f", O_WRONLY | O_CREAT, 0600);
    ASSERT_NE(created, nullptr);
    EXPECT_TRUE(exists("/data/f"));
    EXPECT_EQ(filp_close(created, nullptr), 0);
}

// A file is made with exactly the mode asked for, whatever the umask; one that is there keeps
// its own.
TEST_F(Files, CreatedFilesHaveExactlyTheModeAskedFor)
{
    const mode_t umask_before = umask(022);
    for (umode_t mode : {0600, 0644, 0666, 0640, 0400, 0777}) {
        SCOPED_TRACE(mode);
        const std::string path = "/data/mode" + std::to_string(mode);
        struct file *f = open(path, write_flags, mode);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(write_at(f, 0, "x"), 1); // the access asked for, even where the mode gives none
        EXPECT_EQ(filp_close(f, nullptr), 0);
        EXPECT_EQ(mode_of(path), mode);
    }
    umask(077);
    EXPECT_EQ(chmod(host_path("/data/mode384").c_str(), 0644), 0); // the 0600 one
    struct file *again = open("/data/mode384", write_flags, 0600);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(filp_close(again, nullptr), 0);
    EXPECT_EQ(mode_of("/data/mode384"), 0644u);
    umask(umask_before);
}

// --- read, write, sync ----------------------------------------------------------------------

TEST_F(Files, ReadAndWriteMoveAtThePositionAndAdvanceIt)
{
    struct file *f = open("/data/pmd_reg", write_flags, 0600);
    ASSERT_NE(f, nullptr);
    loff_t pos = 0;
    EXPECT_EQ(kernel_write(f, "hello", 5, &pos), 5);
    EXPECT_EQ(pos, 5);
    EXPECT_EQ(kernel_write(f, " world", 6, &pos), 6);
    EXPECT_EQ(pos, 11);
    pos = 6;
    EXPECT_EQ(kernel_write(f, "W", 1, &pos), 1);
    EXPECT_EQ(content("/data/pmd_reg"), "hello World");

    char buffer[32] = {};
    pos = 0;
    EXPECT_EQ(kernel_read(f, buffer, sizeof buffer, &pos), 11); // one call: what the file had
    EXPECT_EQ(std::string(buffer, 11), "hello World");
    EXPECT_EQ(pos, 11);
    EXPECT_EQ(kernel_read(f, buffer, sizeof buffer, &pos), 0);
    EXPECT_EQ(pos, 11);
    pos = -1;
    EXPECT_EQ(kernel_read(f, buffer, 1, &pos), -EINVAL);
    EXPECT_EQ(kernel_write(f, buffer, 1, &pos), -EINVAL);
    EXPECT_EQ(pos, -1);
    pos = 0;
    EXPECT_EQ(kernel_read(f, buffer, 0, &pos), 0);
    EXPECT_EQ(vfs_fsync(f, 0), 0);
    EXPECT_EQ(vfs_fsync(f, 1), 0);
    EXPECT_EQ(filp_close(f, nullptr), 0);

    // A directory: read from it gives -EISDIR; opened as one, it can be synced.
    struct file *dir = open("/data", O_RDONLY | O_DIRECTORY);
    ASSERT_NE(dir, nullptr);
    pos = 0;
    EXPECT_EQ(kernel_read(dir, buffer, 4, &pos), -EISDIR);
    EXPECT_EQ(vfs_fsync(dir, 0), 0);
    EXPECT_EQ(filp_close(dir, nullptr), 0);
}

// The size found is the size at the query; a read later gets what the file has then.
TEST_F(Files, AFileThatShrinksAfterItsAttributesWereRead)
{
    put("/etc/pmd_fw_img.bin", std::string(37, 'f'));
    struct path found {};
    ASSERT_EQ(kern_path("/etc/pmd_fw_img.bin", LOOKUP_FOLLOW, &found), 0);
    struct kstat st {};
    ASSERT_EQ(vfs_getattr(&found, &st), 0);
    path_put(&found);
    EXPECT_EQ(st.size, 37);

    struct file *f = open("/etc/pmd_fw_img.bin", O_RDONLY);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(truncate(host_path("/etc/pmd_fw_img.bin").c_str(), 5), 0);
    std::string got;
    EXPECT_EQ(read_at(f, 0, static_cast<size_t>(st.size), &got), 5);
    EXPECT_EQ(got, "fffff");
    EXPECT_EQ(filp_close(f, nullptr), 0);
}

// --- lookup and attributes ----------------------------------------------------------------------

TEST_F(Files, LookupFollowsLinksOnlyWhenAsked)
{
    put("/etc/pmd_fw_img.bin", std::string(37, 'f'));
    ASSERT_EQ(symlink("pmd_fw_img.bin", host_path("/etc/link").c_str()), 0);
    ASSERT_EQ(symlink("absent", host_path("/etc/dangling").c_str()), 0);
    const int64_t link_size = 14; // a link's size is that of the name it holds
    struct row {
        std::string path;
        unsigned flags;
        int result;
        int64_t size;
    };
    const row rows[] = {
        {"/etc/pmd_fw_img.bin", LOOKUP_FOLLOW, 0, 37},
        {"/etc/pmd_fw_img.bin", 0, 0, 37},
        {"/etc/link", LOOKUP_FOLLOW, 0, 37},
        {"/etc/link", 0, 0, link_size},
        {"/etc/dangling", LOOKUP_FOLLOW, -ENOENT, -1},
        {"/etc/dangling", 0, 0, 6},
        {"/etc/absent", LOOKUP_FOLLOW, -ENOENT, -1},
        {"/etc/pmd_fw_img.bin/x", LOOKUP_FOLLOW, -ENOTDIR, -1},
        {"etc/pmd_fw_img.bin", LOOKUP_FOLLOW, -EINVAL, -1},
        {"/etc/../etc/pmd_fw_img.bin", LOOKUP_FOLLOW, 0, 37},
        {"/../etc/link", LOOKUP_FOLLOW, 0, 37},
        {"/etc/pmd_fw_img.bin", 0x2, -EINVAL, -1},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.path + " flags " + std::to_string(r.flags));
        struct path found {};
        EXPECT_EQ(kern_path(r.path.c_str(), r.flags, &found), r.result);
        if (r.result != 0)
            continue;
        struct kstat st {};
        EXPECT_EQ(vfs_getattr(&found, &st), 0);
        EXPECT_EQ(st.size, r.size);
        EXPECT_EQ(host::kfile_held_paths(), 1u);
        path_put(&found);
    }
    EXPECT_EQ(host::kfile_held_paths(), 0u);
}

// A found path stays the file the lookup found, as a kernel's does: its attributes are that
// file's even after another took its name.
TEST_F(Files, AttributesAreThoseOfTheFileFound)
{
    put("/etc/pmd_fw_img.bin", std::string(37, 'f'));
    put("/etc/next.bin", std::string(5, 'n'));
    struct path found {};
    ASSERT_EQ(kern_path("/etc/pmd_fw_img.bin", LOOKUP_FOLLOW, &found), 0);
    ASSERT_EQ(rename_in("/etc", "next.bin", "pmd_fw_img.bin"), 0);
    struct kstat st {};
    EXPECT_EQ(vfs_getattr(&found, &st), 0);
    EXPECT_EQ(st.size, 37);
    path_put(&found);
}

// --- the same as Linux ------------------------------------------------------------------------

// What lies under a directory, by name relative to it, without following links.
std::map<std::string, std::string> tree_of(const std::string &dir)
{
    std::map<std::string, std::string> seen;
    for (auto it = std::filesystem::recursive_directory_iterator(dir);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        struct stat st {};
        if (lstat(it->path().c_str(), &st) != 0)
            continue;
        std::string what = std::to_string(st.st_mode & S_IFMT);
        if (S_ISLNK(st.st_mode))
            what += " -> " + std::filesystem::read_symlink(it->path()).string();
        else if (S_ISREG(st.st_mode))
            what += " " + std::to_string(st.st_size);
        seen[it->path().string().substr(dir.size())] = what;
    }
    return seen;
}

// The same layout of files, directories and links (none of them leading out of the layout, none
// absolute) under the root and in a directory of the host, and the same operations on both: the
// board's through the kernel's file calls, the host's through its own system calls. Results and
// what is left on disk are the same, the target's errno values being the nearest of the host's.
TEST_F(Files, ResolutionIsLinuxsWhereNoPathLeadsOutside)
{
    const std::string real = dir_ + "/real";
    const auto lay_out = [](const std::string &base) {
        std::filesystem::remove_all(base);
        std::filesystem::create_directories(base + "/d/sub");
        std::ofstream(base + "/d/file") << "file";
        std::ofstream(base + "/d/sub/inner") << "inner";
        for (const auto &[text, name] : std::vector<std::pair<std::string, std::string>>{
                 {"file", "link"}, {"sub", "dirlink"}, {"made", "dangling"}, {"loop", "loop"},
                 {"../d/file", "up"}, {"link", "chain"}, {"sub/../file", "through"}, {"dirlink/inner", "deep"},
                 {"nodir/x", "dangling_dir"}}) {
            ASSERT_EQ(symlink(text.c_str(), (base + "/d/" + name).c_str()), 0);
        }
    };
    const std::string cmp = "/cmp";
    const auto kernel_errno = [](int e) { return e == ENAMETOOLONG ? EINVAL : e; };
    struct open_row {
        std::string path;
        int flags;
        int host_flags;
    };
    const int host_create = host_o_rdwr | host_o_creat;
    const open_row opens[] = {
        {"/d/file", O_RDONLY, host_o_rdonly},
        {"/d/link", O_RDONLY, host_o_rdonly},
        {"/d/chain", O_RDONLY, host_o_rdonly},
        {"/d/up", O_RDONLY, host_o_rdonly},
        {"/d/through", O_RDONLY, host_o_rdonly},
        {"/d/deep", O_RDONLY, host_o_rdonly},
        {"/d/dirlink/inner", O_RDONLY, host_o_rdonly},
        {"/d/dirlink/../file", O_RDONLY, host_o_rdonly},
        {"/d/loop", O_RDONLY, host_o_rdonly},
        {"/d/dangling", O_RDONLY, host_o_rdonly},
        {"/d/file/", O_RDONLY, host_o_rdonly},
        {"/d/sub/", O_RDONLY | O_DIRECTORY, host_o_rdonly | host_o_directory},
        {"/d/dirlink", O_RDONLY | O_DIRECTORY, host_o_rdonly | host_o_directory},
        {"/d/link", O_RDONLY | O_NOFOLLOW, host_o_rdonly | host_o_nofollow},
        {"/d/link", O_RDONLY | O_DIRECTORY, host_o_rdonly | host_o_directory},
        {"/d/dangling", O_RDWR | O_CREAT, host_create},
        {"/d/dangling_dir", O_RDWR | O_CREAT, host_create},
        {"/d/link", O_RDWR | O_CREAT | O_EXCL, host_create | host_o_excl},
        {"/d/dangling", O_RDWR | O_CREAT | O_EXCL, host_create | host_o_excl},
        {"/d/new", O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, host_create | host_o_excl | host_o_nofollow},
        {"/d/sub", O_RDWR | O_CREAT, host_create},
        {"/d/loop", O_RDWR | O_CREAT, host_create},
        {"/d/nodir/new", O_RDWR | O_CREAT, host_create},
    };
    for (const auto &r : opens) {
        SCOPED_TRACE("open " + r.path + " flags " + std::to_string(r.flags));
        lay_out(host_path(cmp));
        lay_out(real);
        struct file *f = filp_open((cmp + r.path).c_str(), r.flags, 0600);
        const int fd = ::open((real + r.path).c_str(), r.host_flags | O_CLOEXEC, 0600);
        EXPECT_EQ(result_of(f), fd >= 0 ? 0 : -kernel_errno(errno));
        if (!IS_ERR(f)) {
            EXPECT_EQ(filp_close(f, nullptr), 0);
        }
        if (fd >= 0)
            ::close(fd);
        EXPECT_EQ(tree_of(host_path(cmp)), tree_of(real));
    }
    const char *const names[] = {"/d/file", "/d/link", "/d/sub", "/d/dirlink", "/d/dangling", "/d/loop",
                                 "/d/missing", "/d/file/x", "/d/dirlink/inner", "/d/chain", "/d/dangling_dir"};
    for (const char *name : names) {
        SCOPED_TRACE(name);
        lay_out(host_path(cmp));
        lay_out(real);
        for (unsigned follow : {0u, static_cast<unsigned>(LOOKUP_FOLLOW)}) {
            struct path found {};
            const int rc = kern_path((cmp + name).c_str(), follow, &found);
            struct stat st {};
            const int host_rc = follow ? ::stat((real + name).c_str(), &st) : ::lstat((real + name).c_str(), &st);
            EXPECT_EQ(rc, host_rc == 0 ? 0 : -kernel_errno(errno)) << "lookup, follow " << follow;
            if (rc == 0) {
                struct kstat attributes {};
                EXPECT_EQ(vfs_getattr(&found, &attributes), 0);
                EXPECT_EQ(attributes.mode, st.st_mode);
                EXPECT_EQ(attributes.size, st.st_size);
                path_put(&found);
            }
        }
        // The name itself, found without following it, in the directory it lies in: what an
        // unlink(2) or a rename(2) of the name takes.
        const auto on_the_name = [&](const std::function<int(struct path *, const char *)> &call) {
            struct path found {};
            int rc = kern_path((cmp + name).c_str(), 0, &found);
            if (rc != 0)
                return rc;
            struct path dir {};
            char base[64] = {};
            rc = kern_path_parent(&found, &dir, base, sizeof base);
            path_put(&found);
            if (rc != 0)
                return rc;
            rc = call(&dir, base);
            path_put(&dir);
            return rc;
        };
        const int unlinked = on_the_name([](struct path *dir, const char *base) { return kern_unlinkat(dir, base); });
        const int host_unlinked = ::unlink((real + name).c_str());
        EXPECT_EQ(unlinked, host_unlinked == 0 ? 0 : -kernel_errno(errno)) << "unlink";
        EXPECT_EQ(tree_of(host_path(cmp)), tree_of(real));
        lay_out(host_path(cmp));
        lay_out(real);
        const std::string dir_of_name = std::string(name).substr(0, std::string(name).rfind('/'));
        const int renamed = on_the_name([](struct path *dir, const char *base) { return kern_renameat(dir, base, "renamed"); });
        const int host_renamed = ::rename((real + name).c_str(), (real + dir_of_name + "/renamed").c_str());
        EXPECT_EQ(renamed, host_renamed == 0 ? 0 : -kernel_errno(errno)) << "rename";
        EXPECT_EQ(tree_of(host_path(cmp)), tree_of(real));
    }
    EXPECT_EQ(host::kfile_open_files(), 0u);
    EXPECT_EQ(host::kfile_held_paths(), 0u);
}

// Where a path or a link would lead outside, it stays inside, as in a container: ".." stops at
// the root and a link's absolute text starts there. The host's files beside the root are never
// reached, and a file made through such a link is made inside.
TEST_F(Files, NoPathOrLinkLeadsOutsideTheRoot)
{
    std::ofstream(dir_ + "/beside") << "beside the root";
    put("/data/inside", "inside");
    ASSERT_EQ(symlink("/data/inside", host_path("/data/absolute").c_str()), 0);
    ASSERT_EQ(symlink("../../beside", host_path("/data/climbing").c_str()), 0);
    ASSERT_EQ(symlink((dir_ + "/beside").c_str(), host_path("/data/host_path").c_str()), 0);
    ASSERT_EQ(symlink("/../../made", host_path("/data/makes").c_str()), 0);
    struct row {
        std::string path;
        int flags;
        long result;
        std::string content; // read through the file opened
    };
    const row rows[] = {
        {"/data/absolute", O_RDONLY, 0, "inside"},
        {"/data/climbing", O_RDONLY, -ENOENT, ""},
        {"/data/host_path", O_RDONLY, -ENOENT, ""},
        {"/../../../data/inside", O_RDONLY, 0, "inside"},
        {"/data/../../data/absolute", O_RDONLY, 0, "inside"},
        {"/data/climbing", O_RDWR | O_CREAT, 0, ""},
        {"/data/makes", O_RDWR | O_CREAT, 0, ""},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.path + " flags " + std::to_string(r.flags));
        struct file *f = filp_open(r.path.c_str(), r.flags, 0600);
        EXPECT_EQ(result_of(f), r.result);
        if (IS_ERR(f))
            continue;
        std::string got;
        read_at(f, 0, 64, &got);
        EXPECT_EQ(got, r.content);
        EXPECT_EQ(filp_close(f, nullptr), 0);
    }
    // Made inside: "../../beside" from /data is /beside of the board, "/../../made" is /made.
    EXPECT_TRUE(exists("/beside"));
    EXPECT_TRUE(exists("/made"));
    EXPECT_EQ(content("/data/inside"), "inside");
    std::ifstream beside(dir_ + "/beside");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(beside), std::istreambuf_iterator<char>()),
              "beside the root");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir_).parent_path() / "made"));
}

// A directory moved out of the root while a path goes through it and back up: ".." takes the way
// back the path came, never the moved directory's new parent, so nothing is made outside however
// the moves and the lookups fall. A mover renames /data/sub out of the root and back as fast as
// it can while files are made through /data/sub/../made.
TEST_F(Files, ADirectoryMovedOutOfTheRootIsNeverAWayOut)
{
    ASSERT_EQ(mkdir(host_path("/data/sub").c_str(), 0700), 0);
    const std::string inside = host_path("/data/sub");
    const std::string moved = dir_ + "/sub";
    std::atomic<bool> stop{false};
    std::atomic<unsigned> moves{0};
    std::thread mover([&] {
        while (!stop.load()) {
            if (std::rename(inside.c_str(), moved.c_str()) == 0 && std::rename(moved.c_str(), inside.c_str()) == 0)
                moves++;
        }
    });
    unsigned made = 0;
    for (unsigned i = 0; i < 20000 && !std::filesystem::exists(dir_ + "/made"); i++) {
        struct file *f = filp_open("/data/sub/../made", O_RDWR | O_CREAT, 0600);
        if (!IS_ERR(f)) {
            made++;
            EXPECT_EQ(filp_close(f, nullptr), 0);
        }
    }
    stop = true;
    mover.join();
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/made")) << "made beside the root, after " << made << " opens";
    EXPECT_TRUE(exists("/data/made"));
    EXPECT_GT(moves.load(), 0u);
}

// --- rename -------------------------------------------------------------------------------------

// The new file takes the name whole; a reader that had the old one open keeps reading it whole.
TEST_F(Files, RenameReplacesAFileWhole)
{
    put("/data/pmd_reg", "the old content");
    put("/data/pmd_reg.new", "new");
    struct file *reader = open("/data/pmd_reg", O_RDONLY);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(rename_in("/data", "pmd_reg.new", "pmd_reg"), 0);
    EXPECT_EQ(content("/data/pmd_reg"), "new");
    EXPECT_FALSE(exists("/data/pmd_reg.new"));
    std::string got;
    EXPECT_EQ(read_at(reader, 0, 64, &got), 15);
    EXPECT_EQ(got, "the old content");
    EXPECT_EQ(filp_close(reader, nullptr), 0);

    ASSERT_EQ(mkdir(host_path("/data/sub").c_str(), 0755), 0);
    struct row {
        std::string dir;
        std::string from;
        std::string to;
        int result;
    };
    // Names of one directory, never paths; found directories stay under the root.
    const row rows[] = {
        {"/data", "absent", "pmd_reg", -ENOENT},
        {"/data", "pmd_reg", "sub", -EISDIR},
        {"/data", "pmd_reg", "sub/pmd_reg", -EINVAL},
        {"/data", "../pmd_reg", "pmd_reg.old", -EINVAL},
        {"data", "pmd_reg", "pmd_reg.old", -EINVAL},
        {"/data/absent", "pmd_reg", "pmd_reg.old", -ENOENT},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.dir + ": " + r.from + " -> " + r.to);
        EXPECT_EQ(rename_in(r.dir, r.from.c_str(), r.to.c_str()), r.result);
        EXPECT_EQ(content("/data/pmd_reg"), "new");
    }
    EXPECT_FALSE(exists("/pmd_reg"));
    EXPECT_FALSE(exists("/data/pmd_reg.old"));
    // ".." stops at the root on the way to the directory.
    EXPECT_EQ(rename_in("/../data/../../data", "pmd_reg", "pmd_reg.moved"), 0);
    EXPECT_EQ(content("/data/pmd_reg.moved"), "new");
    EXPECT_FALSE(exists("/data/pmd_reg"));
}

// --- fault hooks and the record -----------------------------------------------------------------

// Each operation's nth call from now fails with the errno chosen, its neighbours do not, and
// the failed one leaves everything as it was (a close still closes).
TEST_F(Files, FailNthFailsThatCallOfThatOperationOnly)
{
    put("/data/pmd_reg", "abcd");
    put("/data/a", "a");
    struct file *f = open("/data/pmd_reg", O_RDWR);
    ASSERT_NE(f, nullptr);
    struct path found {};
    ASSERT_EQ(kern_path("/data/pmd_reg", LOOKUP_FOLLOW, &found), 0);
    struct path data {};
    ASSERT_EQ(kern_path("/data", LOOKUP_FOLLOW, &data), 0);
    // What the calls may change, set afresh before each call.
    loff_t pos = 0;
    char buffer[4];
    struct kstat st {};
    auto snapshot = [&] {
        return content("/data/pmd_reg") + " pos " + std::to_string(pos) + " buffer " + std::string(buffer, 4) +
               " size " + std::to_string(st.size) + " files " + std::to_string(host::kfile_open_files()) +
               " paths " + std::to_string(host::kfile_held_paths()) + " a " + std::to_string(exists("/data/a")) +
               " b " + std::to_string(exists("/data/b"));
    };
    struct row {
        file_op op;
        int error;
        std::function<long(int k)> call; // the kth call of op, which succeeds with `ok`
        long ok;
    };
    const row rows[] = {
        {file_op::open, EIO,
         [&](int) {
             struct file *g = filp_open("/data/pmd_reg", O_RDONLY, 0);
             if (!IS_ERR(g))
                 filp_close(g, nullptr);
             return result_of(g);
         },
         0},
        {file_op::read, EIO, [&](int) { return kernel_read(f, buffer, 4, &pos); }, 4},
        {file_op::write, ENOSPC,
         [&](int k) {
             const char byte = static_cast<char>('A' + k);
             return kernel_write(f, &byte, 1, &pos);
         },
         1},
        {file_op::fsync, EIO, [&](int) { return static_cast<long>(vfs_fsync(f, 0)); }, 0},
        {file_op::close, EIO,
         [&](int) {
             struct file *g = filp_open("/data/pmd_reg", O_RDONLY, 0);
             return static_cast<long>(filp_close(g, nullptr));
         },
         0},
        {file_op::lookup, ENOENT,
         [&](int) {
             struct path p {};
             const int rc = kern_path("/data/pmd_reg", LOOKUP_FOLLOW, &p);
             if (rc == 0)
                 path_put(&p);
             return static_cast<long>(rc);
         },
         0},
        {file_op::getattr, EIO, [&](int) { return static_cast<long>(vfs_getattr(&found, &st)); }, 0},
        {file_op::rename, EROFS,
         [&](int) {
             return static_cast<long>(exists("/data/a") ? kern_renameat(&data, "a", "b")
                                                        : kern_renameat(&data, "b", "a"));
         },
         0},
        {file_op::parent, EIO,
         [&](int) {
             struct path dir {};
             char base[16];
             const int rc = kern_path_parent(&found, &dir, base, sizeof base);
             if (rc == 0)
                 path_put(&dir);
             return static_cast<long>(rc);
         },
         0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(host::file_op_name(r.op));
        host::kfile_fail_nth(r.op, 2, r.error);
        for (int k = 1; k <= 3; k++) {
            pos = 0;
            std::fill(std::begin(buffer), std::end(buffer), 'z');
            st.size = -1;
            const std::string before = snapshot();
            if (k == 2) {
                EXPECT_EQ(r.call(k), -r.error);
                EXPECT_EQ(snapshot(), before);
            } else {
                EXPECT_EQ(r.call(k), r.ok);
            }
        }
        host::kfile_fail_nth(r.op, 0, 0);
    }
    EXPECT_EQ(content("/data/pmd_reg"), "Dbcd"); // the write rows' third call
    host::kfile_fail_nth(file_op::write, 1, EIO);
    host::kfile_fail_nth(file_op::write, 0, 0); // switched off before it was reached
    pos = 0;
    EXPECT_EQ(kernel_write(f, "x", 1, &pos), 1);
    path_put(&found);
    path_put(&data);
    EXPECT_EQ(filp_close(f, nullptr), 0);
}

// The nth read or write makes its one system call for fewer bytes, and the caller sees it.
TEST_F(Files, ShortTransfersMoveFewerBytes)
{
    const std::string source = "abcdefghij";
    const std::string thirty = "0123456789" + source + "ABCDEFGHIJ";
    struct row {
        file_op op;
        bool by;       // short by `amount`, else at most `amount`
        size_t amount;
        long moved;    // of the 10 bytes the second call from now asks for
    };
    const row rows[] = {
        {file_op::read, true, 3, 7},  {file_op::read, false, 4, 4},  {file_op::read, true, 11, 0},
        {file_op::write, true, 3, 7}, {file_op::write, false, 4, 4}, {file_op::write, false, 10, 10},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::string(host::file_op_name(r.op)) + (r.by ? " by " : " at most ") + std::to_string(r.amount));
        put("/data/pmd_reg", r.op == file_op::read ? thirty : "");
        struct file *f = open("/data/pmd_reg", O_RDWR);
        ASSERT_NE(f, nullptr);
        if (r.by)
            host::kfile_short_by_nth(r.op, 2, r.amount);
        else
            host::kfile_short_nth(r.op, 2, r.amount);
        char buffer[10] = {};
        auto call = [&](loff_t *pos) {
            return r.op == file_op::read ? kernel_read(f, buffer, 10, pos) : kernel_write(f, source.data(), 10, pos);
        };
        loff_t pos = 0;
        EXPECT_EQ(call(&pos), 10);
        EXPECT_EQ(call(&pos), r.moved);
        const size_t moved = static_cast<size_t>(r.moved);
        EXPECT_EQ(pos, 10 + r.moved);
        if (r.op == file_op::read)
            EXPECT_EQ(std::string(buffer, moved), thirty.substr(10, moved));
        else
            EXPECT_EQ(content("/data/pmd_reg"), source + source.substr(0, moved));
        EXPECT_EQ(call(&pos), 10);
        EXPECT_EQ(filp_close(f, nullptr), 0);
    }
}

// What the driver does to store its register file, to load it and to size its firmware, as
// the record shows it.
TEST_F(Files, TheRecordShowsEveryCallAsItReturned)
{
    put("/etc/pmd_fw_img.bin", std::string(37, 'f'));
    host::kfile_short_by_nth(file_op::read, 1, 1);
    host::kfile_fail_nth(file_op::lookup, 3, ENOENT);

    std::string image(284, '\0');
    struct file *w = filp_open("/data/pmd_reg.new", write_flags, 0600);
    loff_t pos = 0;
    kernel_write(w, image.data(), image.size(), &pos);
    vfs_fsync(w, 0);
    filp_close(w, nullptr);
    rename_in("/data", "pmd_reg.new", "pmd_reg");
    struct file *r = filp_open("/data/pmd_reg", O_RDONLY, 0);
    pos = 0;
    kernel_read(r, image.data(), image.size(), &pos);
    filp_close(r, nullptr);
    struct path found {};
    struct kstat st {};
    kern_path("/etc/pmd_fw_img.bin", LOOKUP_FOLLOW, &found);
    vfs_getattr(&found, &st);
    path_put(&found);
    kern_path("/etc/pmd_fw_img.bin", LOOKUP_FOLLOW, &found);
    filp_open("/data/../etc/passwd", O_RDONLY, 0);
    filp_open("/data/pmd_reg", O_RDONLY | 0x8000, 0);

    EXPECT_EQ(host::kfile_call_lines(), (strings{
                                            "open /data/pmd_reg.new flags=0x302 mode=0600 -> 0",
                                            "write /data/pmd_reg.new pos=0 count=284 -> 284",
                                            "fsync /data/pmd_reg.new datasync=0 -> 0",
                                            "close /data/pmd_reg.new -> 0",
                                            "lookup /data flags=0x1 -> 0",
                                            "rename /data/pmd_reg.new /data/pmd_reg -> 0",
                                            "put /data",
                                            "open /data/pmd_reg flags=0x0 mode=0000 -> 0",
                                            "read /data/pmd_reg pos=0 count=284 -> 283",
                                            "close /data/pmd_reg -> 0",
                                            "lookup /etc/pmd_fw_img.bin flags=0x1 -> 0",
                                            "getattr /etc/pmd_fw_img.bin -> 0 size=37",
                                            "put /etc/pmd_fw_img.bin",
                                            "lookup /etc/pmd_fw_img.bin flags=0x1 -> -2",
                                            "open /data/../etc/passwd flags=0x0 mode=0000 -> -2",
                                            "open /data/pmd_reg flags=0x8000 mode=0000 -> -22",
                                        }));
    const auto calls = host::kfile_calls();
    ASSERT_EQ(calls.size(), 16u);
    EXPECT_EQ(calls[0].host_flags, host_o_rdwr | host_o_creat | host_o_trunc);
    EXPECT_EQ(calls[8].count, 284u);
    EXPECT_EQ(calls[8].result, 283);
    EXPECT_EQ(calls[5].new_path, "/data/pmd_reg");
    EXPECT_EQ(calls[11].size, 37);
    host::kfile_calls_clear();
    EXPECT_EQ(host::kfile_calls().size(), 0u);
}

// The after-call hook sees each call once it has taken effect on the host's files, as the record
// has it; a new board takes the hook away.
TEST_F(Files, AfterCallHookSeesEachCallOnceItHasTakenEffect)
{
    put("/data/pmd_reg", "old");
    strings seen;
    std::string file_after_rename;
    host::kfile_after_call([&](const host::file_call &call) {
        seen.push_back(call.text());
        if (call.op == file_op::rename)
            file_after_rename = content("/data/pmd_reg");
    });
    struct file *w = open("/data/pmd_reg.new", write_flags, 0600);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(write_at(w, 0, "new"), 3);
    EXPECT_EQ(filp_close(w, nullptr), 0);
    EXPECT_EQ(rename_in("/data", "pmd_reg.new", "pmd_reg"), 0);
    EXPECT_EQ(seen, host::kfile_call_lines());
    EXPECT_EQ(seen, (strings{"open /data/pmd_reg.new flags=0x302 mode=0600 -> 0",
                             "write /data/pmd_reg.new pos=0 count=3 -> 3", "close /data/pmd_reg.new -> 0",
                             "lookup /data flags=0x1 -> 0", "rename /data/pmd_reg.new /data/pmd_reg -> 0", "put /data"}));
    EXPECT_EQ(file_after_rename, "new");

    start_board();
    seen.clear();
    struct file *r = open("/data/pmd_reg", O_RDONLY);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(filp_close(r, nullptr), 0);
    EXPECT_EQ(seen, strings{});
}

// A new board starts with no file open, no path held, an empty record and no hook set.
TEST_F(Files, BoardStartResetsFilesRecordAndHooks)
{
    struct file *left = open("/data/left", write_flags, 0600);
    ASSERT_NE(left, nullptr);
    struct path held {};
    ASSERT_EQ(kern_path("/data/left", 0, &held), 0);
    host::kfile_fail_nth(file_op::open, 1, EIO);
    host::kfile_short_nth(file_op::write, 1, 0);

    start_board();
    EXPECT_EQ(host::kfile_open_files(), 0u);
    EXPECT_EQ(host::kfile_held_paths(), 0u);
    EXPECT_EQ(host::kfile_calls().size(), 0u);
    struct file *f = open("/data/left", O_WRONLY);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(write_at(f, 0, "abc"), 3);
    EXPECT_EQ(filp_close(f, nullptr), 0);
}

// --- what a module leaves ---------------------------------------------------------------------

// Files and paths got while the module was loaded are its own: rmmod reports those still open
// or held and closes them; what was open before the load is not the module's.
TEST_F(Files, RmmodReportsAndClosesFilesTheModuleLeftOpen)
{
    struct file *before = open("/data/before", write_flags, 0600);
    ASSERT_NE(before, nullptr);
    ASSERT_TRUE(load().loaded);
    const unsigned open_at_load = host::kfile_open_files();
    struct file *closed = open("/data/closed", write_flags, 0600);
    ASSERT_NE(closed, nullptr);
    for (const char *path : {"/data/a", "/data/b"})
        ASSERT_NE(open(path, write_flags, 0600), nullptr);
    struct path held {};
    ASSERT_EQ(kern_path("/data/a", LOOKUP_FOLLOW, &held), 0);
    EXPECT_EQ(filp_close(closed, nullptr), 0);

    EXPECT_EQ(host::rmmod(), 0);
    EXPECT_EQ(host::module_leftovers(), (strings{"2 files left open", "1 paths not put"}));
    EXPECT_EQ(host::kfile_open_files(), open_at_load);
    EXPECT_EQ(host::kfile_held_paths(), 0u);
    EXPECT_EQ(filp_close(before, nullptr), 0);

    // The next load starts clean.
    ASSERT_TRUE(load().loaded);
    EXPECT_EQ(host::rmmod(), 0);
    EXPECT_EQ(host::module_leftovers(), strings{});
}

TEST_F(Files, AFailedLoadReportsAndClosesFilesItLeftOpen)
{
    start_board(pmd_test::profile({"thread_create_fails=1"}));
    // Opened on the loading thread while the init runs, which then fails.
    host::chrdev_set_register_hook([this] { open("/data/during_init", write_flags, 0600); });
    const auto result = load();
    host::chrdev_set_register_hook(nullptr);
    EXPECT_FALSE(result.loaded);
    EXPECT_EQ(host::module_leftovers(), strings{"1 files left open"});
    EXPECT_EQ(host::kfile_open_files(), 0u);
}

// --- contexts and misuse ----------------------------------------------------------------------

// Every operation may sleep: from a context that must not, the board stops as might_sleep would.
TEST_F(Files, EveryOperationAbortsInAtomicContext)
{
    struct file *f = open("/data/f", write_flags, 0600);
    ASSERT_NE(f, nullptr);
    struct path found {};
    ASSERT_EQ(kern_path("/data/f", 0, &found), 0);
    struct kstat st {};
    char byte = 0;
    loff_t pos = 0;
    struct row {
        const char *name;
        std::function<void()> call;
    };
    const row rows[] = {
        {"filp_open", [] { filp_open("/data/f", O_RDONLY, 0); }},
        {"filp_close", [&] { filp_close(f, nullptr); }},
        {"kernel_read", [&] { kernel_read(f, &byte, 1, &pos); }},
        {"kernel_write", [&] { kernel_write(f, &byte, 1, &pos); }},
        {"vfs_fsync", [&] { vfs_fsync(f, 0); }},
        {"kern_path", [] {
             struct path p {};
             kern_path("/data/f", 0, &p);
         }},
        {"vfs_getattr", [&] { vfs_getattr(&found, &st); }},
        {"path_put", [&] { path_put(&found); }},
        {"kern_path_parent", [&] {
             struct path dir {};
             char base[8];
             kern_path_parent(&found, &dir, base, sizeof base);
         }},
        {"file_open_root", [&] { file_open_root(&found, "g", O_RDONLY, 0); }},
        {"kern_unlinkat", [&] { kern_unlinkat(&found, "g"); }},
        {"kern_renameat", [&] { kern_renameat(&found, "f", "g"); }},
    };
    for (const auto &r : rows) {
        EXPECT_DEATH(
            {
                host::atomic_context_scope in_timer(host::context::timer);
                r.call();
            },
            std::string("BUG: sleeping function called from invalid context: ") + r.name + " in timer context");
    }
    path_put(&found);
    EXPECT_EQ(filp_close(f, nullptr), 0);
}

// A file or path that is not held is a driver bug the kernel would not survive either.
TEST_F(Files, CallsOnFilesOrPathsNotHeldAbort)
{
    struct file *f = open("/data/f", write_flags, 0600);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(filp_close(f, nullptr), 0);
    struct path found {};
    ASSERT_EQ(kern_path("/data/f", 0, &found), 0);
    path_put(&found);
    loff_t pos = 0;
    char byte = 0;
    EXPECT_DEATH(filp_close(f, nullptr), "BUG: filp_close on a file that is not open");
    EXPECT_DEATH(kernel_read(f, &byte, 1, &pos), "BUG: kernel_read on a file that is not open");
    EXPECT_DEATH(filp_close(filp_open("/data/absent", O_RDONLY, 0), nullptr), "BUG: filp_close on a null or error pointer");
    EXPECT_DEATH(path_put(&found), "BUG: path_put on a path that is not held");
    struct kstat st {};
    EXPECT_DEATH(vfs_getattr(&found, &st), "BUG: vfs_getattr on a path that is not held");
    struct path never_filled {};
    path_put(&never_filled); // holds nothing, as a kernel's zeroed path
}

} // namespace
