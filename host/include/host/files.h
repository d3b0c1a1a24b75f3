// Files from kernel context as tests see them: the host's real files under the board's root
// directory, the calls the kernel's file operations got, and fault hooks on each operation.
//
// The driver names files by absolute paths of the board ("/data/pmd_reg"), which lead where they
// would in a container whose root is the board's: ".." stops at the root, and a link's absolute
// text starts from it, so no path leads outside. Otherwise every operation is the host's own
// system call on what the path found, with its results. A path that is not absolute is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace host {

enum class file_op { open, read, write, fsync, fstat, chmod, chown, close, lookup, getattr, parent, unlink, rename, put };
const char *file_op_name(file_op op);

// One call of a kernel file operation, as it returned.
struct file_call {
    file_op op;
    std::string path;      // as the caller named it; for calls on an open file or a found path,
                           // the name it was opened or looked up by; for calls on a name in a
                           // found directory, the board path of that name; rename's old name
    std::string new_path;  // rename's new name; parent: the directory found and the file's name
                           // in it
    unsigned flags = 0;    // open: the target's flags as given; lookup: its lookup flags;
                           // fsync: datasync
    int host_flags = -1;   // open: the host's flags they were translated to, -1 when refused
    unsigned mode = 0;     // open, chmod: the mode asked for; getattr, fstat: the mode found
    unsigned uid = 0;      // chown
    unsigned gid = 0;      // chown
    int64_t pos = 0;       // read, write: the position before the call
    uint64_t count = 0;    // read, write: the bytes asked for
    long result = 0;       // bytes moved, or 0, or a negative errno
    int64_t size = -1;     // getattr, fstat: the size it found

    // E.g. "open /data/pmd_reg flags=0x302 mode=0600 -> 0",
    // "read /data/pmd_reg pos=0 count=284 -> 284",
    // "getattr /etc/pmd_fw_img.bin -> 0 size=37",
    // "parent /data/pmd_reg -> 0 /data/flash pmd_reg".
    std::string text() const;
};

// Every call since the last clear, in the order they returned; the latest kfile_calls_kept of
// them, so that a long session runs in bounded memory.
constexpr size_t kfile_calls_kept = size_t{1} << 16;
std::vector<file_call> kfile_calls();
// The same calls handed one by one to `visit`, in order, without a copy of the record: with the
// record's lock held, so `visit` makes no file call of its own.
void kfile_calls_each(const std::function<void(const file_call &)> &visit);
// Their text() lines.
std::vector<std::string> kfile_call_lines();
void kfile_calls_clear();

// Fault hooks, one slot per operation; each counts that operation's calls from now (1 = the
// next) and a new setting replaces the last; n = 0 switches the slot off.
// The nth call fails with -error (error is a positive errno) without touching the host's files,
// except that a failed close still closes the file, as the kernel's does. A put returns nothing
// and never fails.
void kfile_fail_nth(file_op op, uint64_t n, int error);
// The nth read or write (op is file_op::read or file_op::write) moves at most `at_most` bytes,
// or `fewer` bytes fewer than asked (none when fewer is more than asked): the one system call
// is made for that many.
void kfile_short_nth(file_op op, uint64_t n, size_t at_most);
void kfile_short_by_nth(file_op op, uint64_t n, size_t fewer);
// The same fault counted over the calls of every operation together (a put, which cannot fail,
// is not counted): the nth call from now fails with -error and, with `onward`, so does every
// call after it, as a disk that has gone away. One slot of its own, beside the per-operation ones.
void kfile_fail_call(uint64_t n, int error, bool onward);

// Runs on the calling thread after each call has returned and been recorded, with the call as
// recorded, until replaced; an empty function takes it away. A test stops a writer with it right
// after any step of a write, as a process killed there would be stopped.
void kfile_after_call(std::function<void(const file_call &)> hook);

// Files open now (filp_open or file_open_root returned them, filp_close has not had them), and
// paths found by kern_path or kern_path_parent and not yet put.
unsigned kfile_open_files();
unsigned kfile_held_paths();

// Closes every file, puts every path, clears the record and the hooks (kfile_after_call too), and makes root (a
// directory, made absolute here) the root of the files from now. The board does this at start.
void kfile_reset(const std::string &root);
// The root in use; empty before the first reset, when every path gives -ENOENT.
std::string kfile_root();

} // namespace host
