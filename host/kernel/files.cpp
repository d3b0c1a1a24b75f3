// Files from kernel context, on the host's files under the board's root.
//
// Each operation makes one system call on the host, so what the driver sees (a short read, an
// error) is what the host's file gave it. A file the driver gets is a record of its own whose
// private_data holds the host's descriptor; a found path holds an O_PATH descriptor, so that
// its attributes are those of the file the lookup found, as a kernel's dentry gives them.
//
// The target's open flags and the host's have the same names and other values: the host's are
// taken here before the driver's header gives the names the target's values.
#ifndef _FILE_OFFSET_BITS
#define _FILE_OFFSET_BITS 64
#endif

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "host/context.h"
#include "host/files.h"
#include "module_ownership.h"

namespace {

constexpr int host_o_rdonly = O_RDONLY;
constexpr int host_o_wronly = O_WRONLY;
constexpr int host_o_rdwr = O_RDWR;
constexpr int host_o_creat = O_CREAT;
constexpr int host_o_excl = O_EXCL;
constexpr int host_o_trunc = O_TRUNC;
constexpr int host_o_directory = O_DIRECTORY;
constexpr int host_o_nofollow = O_NOFOLLOW;
constexpr int host_o_path = O_PATH;
constexpr int host_o_cloexec = O_CLOEXEC;

} // namespace

#undef O_RDONLY
#undef O_WRONLY
#undef O_RDWR
#undef O_CREAT
#undef O_TRUNC
#undef O_DIRECTORY

#include "driver/platform/kernel_errno.h"
#include "driver/platform/kernel_fs.h"

namespace host {
namespace {

constexpr size_t op_count = static_cast<size_t>(file_op::put) + 1;
// The kernel never moves more than this in one read or write, so that the count fits its result.
constexpr size_t max_rw_count = INT_MAX & ~static_cast<size_t>(4095);

struct open_kfile {
    int fd;
    std::string name;
    uint64_t serial;
};

struct held_path {
    int fd;
    std::string name;
};

struct fault {
    uint64_t at = 0;
    int error = 0;
};

struct shortening {
    uint64_t at = 0;
    bool by = false; // `amount` fewer than asked, else at most `amount`
    size_t amount = 0;
};

struct kfiles {
    std::mutex mutex;
    std::string root;
    uint64_t serial = 0; // opens and lookups that succeeded, ever: a file's or path's number
    uint64_t calls[op_count] = {};
    fault faults[op_count];
    uint64_t any_calls = 0; // calls of every operation but put, for the fault counted over them all
    fault any_fault;
    bool any_onward = false;
    shortening shorts[op_count];
    std::set<struct file *> files;
    std::map<uint64_t, held_path> paths; // by serial, which the driver's struct path carries
    std::deque<file_call> record;
    std::function<void(const file_call &)> after_call;
};

kfiles &state()
{
    static kfiles s;
    return s;
}

size_t index(file_op op)
{
    return static_cast<size_t>(op);
}

[[noreturn]] void bug(const char *operation, const char *what)
{
    std::fprintf(stderr, "BUG: %s on %s\n", operation, what);
    std::abort();
}

// What the fault hooks make of a call: fail it with -error, or move `count` bytes.
struct plan {
    int error = 0;
    size_t count = 0;
};

plan begin(file_op op, size_t count = 0)
{
    auto &s = state();
    std::lock_guard lock(s.mutex);
    const uint64_t n = ++s.calls[index(op)];
    plan p{0, count};
    if (s.faults[index(op)].at == n)
        p.error = s.faults[index(op)].error;
    if (op != file_op::put) {
        const uint64_t any = ++s.any_calls;
        if (s.any_fault.at != 0 && (any == s.any_fault.at || (any > s.any_fault.at && s.any_onward)))
            p.error = s.any_fault.error;
    }
    const shortening &shorter = s.shorts[index(op)];
    if (shorter.at == n)
        p.count = shorter.by ? count - std::min(count, shorter.amount) : std::min(count, shorter.amount);
    return p;
}

void note(file_call call)
{
    auto &s = state();
    std::function<void(const file_call &)> after;
    {
        std::lock_guard lock(s.mutex);
        s.record.push_back(call);
        if (s.record.size() > kfile_calls_kept)
            s.record.pop_front();
        after = s.after_call;
    }
    if (after)
        after(call);
}

int kernel_errno(int host_errno)
{
    // errno-base values (up to ERANGE) are the same on every Linux architecture, host and target
    // alike. Beyond them the target's values differ from the host's, and the driver's errno
    // header has errno-base values only: the driver gets the nearest of those.
    if (host_errno >= 1 && host_errno <= ERANGE)
        return host_errno;
    switch (host_errno) {
    case ENOTEMPTY:
        return EEXIST; // rename's other answer for a directory that is not empty
    case EDQUOT:
        return ENOSPC;
    case ENAMETOOLONG:
    case ELOOP:
        return EINVAL; // a name the host cannot resolve as given
    default:
        return EIO;
    }
}

// The host's name of a board path, or why the path is refused: the driver never reaches
// outside the root.
int host_name(const char *name, std::string *out)
{
    if (name == nullptr)
        return -EFAULT;
    if (name[0] != '/')
        return -EINVAL;
    for (const char *p = name; *p != '\0';) {
        while (*p == '/')
            p++;
        const char *start = p;
        while (*p != '\0' && *p != '/')
            p++;
        if (p - start == 2 && start[0] == '.' && start[1] == '.')
            return -EACCES;
    }
    auto &s = state();
    std::lock_guard lock(s.mutex);
    if (s.root.empty())
        return -ENOENT;
    *out = s.root + name;
    return 0;
}

// The host's flags for the target's, or -1 for flags the target does not have.
int host_open_flags(int flags)
{
    constexpr int known = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_DIRECTORY;
    if ((flags & ~known) != 0)
        return -1;
    int host_flags;
    switch (flags & (O_WRONLY | O_RDWR)) {
    case O_RDONLY:
        host_flags = host_o_rdonly;
        break;
    case O_WRONLY:
        host_flags = host_o_wronly;
        break;
    case O_RDWR:
        host_flags = host_o_rdwr;
        break;
    default:
        return -1;
    }
    if (flags & O_CREAT)
        host_flags |= host_o_creat;
    if (flags & O_TRUNC)
        host_flags |= host_o_trunc;
    if (flags & O_DIRECTORY)
        host_flags |= host_o_directory;
    return host_flags;
}

// A descriptor, or a negative kernel errno.
int open_host(const std::string &name, int flags, umode_t mode)
{
    flags |= host_o_cloexec;
    const mode_t exact = mode & 07777;
    if (flags & host_o_creat) {
        // A file made here gets exactly the mode asked for: the host's umask would take bits off.
        const int fd = ::open(name.c_str(), flags | host_o_excl, exact);
        if (fd >= 0) {
            if (fchmod(fd, exact) != 0) {
                const int error = errno;
                ::close(fd);
                return -kernel_errno(error);
            }
            return fd;
        }
        if (errno != EEXIST)
            return -kernel_errno(errno);
        // There already: opened as it is, its mode kept. (A link to nothing is not made through,
        // as a kernel would: the open then finds nothing.)
        flags &= ~host_o_creat;
    }
    const int fd = ::open(name.c_str(), flags);
    return fd >= 0 ? fd : -kernel_errno(errno);
}

struct file *error_pointer(long error)
{
    return reinterpret_cast<struct file *>(static_cast<intptr_t>(error));
}

struct file_ref {
    int fd;
    std::string name;
};

// The host's side of a file the driver holds; anything else is a driver bug, which the kernel
// would not survive either.
file_ref file_of(struct file *file, const char *operation)
{
    if (file == nullptr || IS_ERR(file))
        bug(operation, "a null or error pointer");
    auto &s = state();
    std::lock_guard lock(s.mutex);
    if (s.files.count(file) == 0)
        bug(operation, "a file that is not open");
    const auto *f = static_cast<const open_kfile *>(file->private_data);
    return {f->fd, f->name};
}

file_call call_of(file_op op, const char *name)
{
    file_call call{};
    call.op = op;
    call.path = name != nullptr ? name : "(null)";
    return call;
}

long transfer(file_op op, struct file *file, void *buf, size_t count, loff_t *pos, const char *operation)
{
    might_sleep(operation);
    const file_ref f = file_of(file, operation);
    if (pos == nullptr)
        bug(operation, "no position");
    count = std::min(count, max_rw_count);
    file_call call = call_of(op, f.name.c_str());
    call.pos = *pos;
    call.count = count;
    const plan p = begin(op, count);
    long result;
    if (p.error != 0) {
        result = -p.error;
    } else if (*pos < 0) {
        result = -EINVAL;
    } else {
        const ssize_t moved = op == file_op::read ? ::pread(f.fd, buf, p.count, static_cast<off_t>(*pos))
                                                  : ::pwrite(f.fd, buf, p.count, static_cast<off_t>(*pos));
        result = moved < 0 ? -kernel_errno(errno) : static_cast<long>(moved);
        if (moved > 0)
            *pos += moved;
    }
    call.result = result;
    note(std::move(call));
    return result;
}

std::string octal(unsigned value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04o", value);
    return text;
}

std::string hex(unsigned value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

} // namespace

const char *file_op_name(file_op op)
{
    static const char *const names[op_count] = {"open",   "read",    "write",  "fsync", "close",
                                                "lookup", "getattr", "rename", "put"};
    return names[index(op)];
}

std::string file_call::text() const
{
    std::string line = std::string(file_op_name(op)) + " " + path;
    switch (op) {
    case file_op::open:
        line += " flags=" + hex(flags) + " mode=" + octal(mode);
        break;
    case file_op::read:
    case file_op::write:
        line += " pos=" + std::to_string(pos) + " count=" + std::to_string(count);
        break;
    case file_op::fsync:
        line += " datasync=" + std::to_string(flags);
        break;
    case file_op::lookup:
        line += " flags=" + hex(flags);
        break;
    case file_op::rename:
        line += " " + new_path;
        break;
    case file_op::put:
        return line;
    case file_op::close:
    case file_op::getattr:
        break;
    }
    line += " -> " + std::to_string(result);
    if (op == file_op::getattr && result == 0)
        line += " size=" + std::to_string(size);
    return line;
}

std::vector<file_call> kfile_calls()
{
    auto &s = state();
    std::lock_guard lock(s.mutex);
    return {s.record.begin(), s.record.end()};
}

std::vector<std::string> kfile_call_lines()
{
    std::vector<std::string> lines;
    for (const auto &call : kfile_calls())
        lines.push_back(call.text());
    return lines;
}

void kfile_calls_clear()
{
    auto &s = state();
    std::lock_guard lock(s.mutex);
    s.record.clear();
}

void kfile_after_call(std::function<void(const file_call &)> hook)
{
    auto &s = state();
    std::lock_guard lock(s.mutex);
    s.after_call = std::move(hook);
}

void kfile_fail_nth(file_op op, uint64_t n, int error)
{
    auto &s = state();
    std::lock_guard lock(s.mutex);
    s.faults[index(op)] = {n == 0 ? 0 : s.calls[index(op)] + n, error};
}

void kfile_fail_call(uint64_t n, int error, bool onward)
{
    auto &s = state();
    std::lock_guard lock(s.mutex);
    s.any_fault = {n == 0 ? 0 : s.any_calls + n, error};
    s.any_onward = onward;
}

namespace {

void set_shortening(file_op op, uint64_t n, bool by, size_t amount)
{
    if (op != file_op::read && op != file_op::write)
        bug("a short transfer hook", "an operation that moves no bytes");
    auto &s = state();
    std::lock_guard lock(s.mutex);
    s.shorts[index(op)] = {n == 0 ? 0 : s.calls[index(op)] + n, by, amount};
}

} // namespace

void kfile_short_nth(file_op op, uint64_t n, size_t at_most)
{
    set_shortening(op, n, false, at_most);
}

void kfile_short_by_nth(file_op op, uint64_t n, size_t fewer)
{
    set_shortening(op, n, true, fewer);
}

unsigned kfile_open_files()
{
    auto &s = state();
    std::lock_guard lock(s.mutex);
    return static_cast<unsigned>(s.files.size());
}

unsigned kfile_held_paths()
{
    auto &s = state();
    std::lock_guard lock(s.mutex);
    return static_cast<unsigned>(s.paths.size());
}

namespace {

// Takes out of the tables every file and path numbered from `from`, and closes them.
std::pair<size_t, size_t> close_from(uint64_t from)
{
    std::vector<struct file *> files;
    std::vector<int> fds;
    {
        auto &s = state();
        std::lock_guard lock(s.mutex);
        for (auto it = s.files.begin(); it != s.files.end();) {
            if (static_cast<const open_kfile *>((*it)->private_data)->serial >= from) {
                files.push_back(*it);
                it = s.files.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = s.paths.lower_bound(from); it != s.paths.end();) {
            fds.push_back(it->second.fd);
            it = s.paths.erase(it);
        }
    }
    for (struct file *file : files) {
        auto *f = static_cast<open_kfile *>(file->private_data);
        ::close(f->fd);
        delete f;
        delete file;
    }
    for (int fd : fds)
        ::close(fd);
    return {files.size(), fds.size()};
}

} // namespace

void kfile_reset(const std::string &root)
{
    close_from(0);
    std::string absolute = root;
    if (!root.empty()) {
        std::error_code error;
        const auto path = std::filesystem::absolute(root, error);
        if (!error)
            absolute = path.string();
        while (absolute.size() > 1 && absolute.back() == '/')
            absolute.pop_back();
    }
    auto &s = state();
    std::lock_guard lock(s.mutex);
    s.root = absolute;
    s.record.clear();
    s.after_call = nullptr;
    for (size_t i = 0; i < op_count; i++) {
        s.calls[i] = 0;
        s.faults[i] = {};
        s.shorts[i] = {};
    }
    s.any_calls = 0;
    s.any_fault = {};
    s.any_onward = false;
}

std::string kfile_root()
{
    auto &s = state();
    std::lock_guard lock(s.mutex);
    return s.root;
}

uint64_t kfiles_mark()
{
    auto &s = state();
    std::lock_guard lock(s.mutex);
    return s.serial + 1;
}

std::vector<std::string> kfiles_withdraw_since(uint64_t mark)
{
    const auto [files, paths] = close_from(mark);
    std::vector<std::string> left;
    if (files != 0)
        left.push_back(std::to_string(files) + " files left open");
    if (paths != 0)
        left.push_back(std::to_string(paths) + " paths not put");
    return left;
}

} // namespace host

using host::file_call;
using host::file_op;

extern "C" struct file *filp_open(const char *filename, int flags, umode_t mode)
{
    host::might_sleep("filp_open");
    file_call call = host::call_of(file_op::open, filename);
    call.flags = static_cast<unsigned>(flags);
    call.mode = mode;
    const host::plan p = host::begin(file_op::open);
    std::string name;
    int result = host::host_name(filename, &name);
    if (result == 0) {
        call.host_flags = host::host_open_flags(flags);
        if (call.host_flags < 0)
            result = -EINVAL;
    }
    if (result == 0 && p.error != 0)
        result = -p.error;
    int fd = -1;
    if (result == 0) {
        fd = host::open_host(name, call.host_flags, mode);
        if (fd < 0)
            result = fd;
    }
    struct file *opened = nullptr;
    if (result == 0) {
        opened = new ::file{};
        auto &s = host::state();
        std::lock_guard lock(s.mutex);
        opened->private_data = new host::open_kfile{fd, call.path, ++s.serial};
        s.files.insert(opened);
    }
    call.result = result;
    host::note(std::move(call));
    return result == 0 ? opened : host::error_pointer(result);
}

extern "C" int filp_close(struct file *filp, fl_owner_t)
{
    host::might_sleep("filp_close");
    if (filp == nullptr || IS_ERR(filp))
        host::bug("filp_close", "a null or error pointer");
    host::open_kfile *f;
    {
        auto &s = host::state();
        std::lock_guard lock(s.mutex);
        if (s.files.erase(filp) == 0)
            host::bug("filp_close", "a file that is not open");
        f = static_cast<host::open_kfile *>(filp->private_data);
    }
    file_call call = host::call_of(file_op::close, f->name.c_str());
    const host::plan p = host::begin(file_op::close);
    const int closed = ::close(f->fd);
    const int result = p.error != 0 ? -p.error : closed == 0 ? 0 : -host::kernel_errno(errno);
    delete f;
    delete filp;
    call.result = result;
    host::note(std::move(call));
    return result;
}

extern "C" long kernel_read(struct file *file, void *buf, size_t count, loff_t *pos)
{
    return host::transfer(file_op::read, file, buf, count, pos, "kernel_read");
}

extern "C" long kernel_write(struct file *file, const void *buf, size_t count, loff_t *pos)
{
    return host::transfer(file_op::write, file, const_cast<void *>(buf), count, pos, "kernel_write");
}

extern "C" int vfs_fsync(struct file *file, int datasync)
{
    host::might_sleep("vfs_fsync");
    const host::file_ref f = host::file_of(file, "vfs_fsync");
    file_call call = host::call_of(file_op::fsync, f.name.c_str());
    call.flags = static_cast<unsigned>(datasync);
    const host::plan p = host::begin(file_op::fsync);
    int result = -p.error;
    if (p.error == 0 && (datasync ? ::fdatasync(f.fd) : ::fsync(f.fd)) != 0)
        result = -host::kernel_errno(errno);
    call.result = result;
    host::note(std::move(call));
    return result;
}

extern "C" int kern_path(const char *name, unsigned int flags, struct path *path)
{
    host::might_sleep("kern_path");
    if (path == nullptr)
        host::bug("kern_path", "no path to fill");
    file_call call = host::call_of(file_op::lookup, name);
    call.flags = flags;
    const host::plan p = host::begin(file_op::lookup);
    std::string host_name;
    int result = host::host_name(name, &host_name);
    if (result == 0 && (flags & ~static_cast<unsigned>(LOOKUP_FOLLOW)) != 0)
        result = -EINVAL;
    if (result == 0 && p.error != 0)
        result = -p.error;
    if (result == 0) {
        const int nofollow = (flags & LOOKUP_FOLLOW) ? 0 : host_o_nofollow;
        const int fd = ::open(host_name.c_str(), host_o_path | host_o_cloexec | nofollow);
        if (fd < 0) {
            result = -host::kernel_errno(errno);
        } else {
            auto &s = host::state();
            std::lock_guard lock(s.mutex);
            const uint64_t serial = ++s.serial;
            s.paths.emplace(serial, host::held_path{fd, call.path});
            path->impl = {};
            path->impl.align = static_cast<long long>(serial);
        }
    }
    call.result = result;
    host::note(std::move(call));
    return result;
}

namespace host {
namespace {

held_path path_of(const struct path *path, const char *operation)
{
    if (path == nullptr)
        bug(operation, "a null path");
    auto &s = state();
    std::lock_guard lock(s.mutex);
    const auto it = s.paths.find(static_cast<uint64_t>(path->impl.align));
    if (it == s.paths.end())
        bug(operation, "a path that is not held");
    return it->second;
}

} // namespace
} // namespace host

extern "C" int vfs_getattr(struct path *path, struct kstat *attributes)
{
    host::might_sleep("vfs_getattr");
    const host::held_path found = host::path_of(path, "vfs_getattr");
    if (attributes == nullptr)
        host::bug("vfs_getattr", "no kstat to fill");
    file_call call = host::call_of(file_op::getattr, found.name.c_str());
    const host::plan p = host::begin(file_op::getattr);
    int result = -p.error;
    if (p.error == 0) {
        struct stat st {};
        if (::fstat(found.fd, &st) != 0) {
            result = -host::kernel_errno(errno);
        } else {
            attributes->size = static_cast<loff_t>(st.st_size);
            call.size = attributes->size;
        }
    }
    call.result = result;
    host::note(std::move(call));
    return result;
}

extern "C" void path_put(struct path *path)
{
    host::might_sleep("path_put");
    if (path == nullptr)
        host::bug("path_put", "a null path");
    // A path that was never filled holds nothing, as the kernel's put of no dentry does nothing.
    if (path->impl.align == 0)
        return;
    host::held_path found;
    {
        auto &s = host::state();
        std::lock_guard lock(s.mutex);
        const auto it = s.paths.find(static_cast<uint64_t>(path->impl.align));
        if (it == s.paths.end())
            host::bug("path_put", "a path that is not held");
        found = std::move(it->second);
        s.paths.erase(it);
    }
    host::begin(file_op::put);
    ::close(found.fd);
    host::note(host::call_of(file_op::put, found.name.c_str()));
}

extern "C" int kern_rename(const char *oldname, const char *newname)
{
    host::might_sleep("kern_rename");
    file_call call = host::call_of(file_op::rename, oldname);
    call.new_path = newname != nullptr ? newname : "(null)";
    const host::plan p = host::begin(file_op::rename);
    std::string from;
    std::string to;
    int result = host::host_name(oldname, &from);
    if (result == 0)
        result = host::host_name(newname, &to);
    if (result == 0 && p.error != 0)
        result = -p.error;
    if (result == 0 && ::rename(from.c_str(), to.c_str()) != 0)
        result = -host::kernel_errno(errno);
    call.result = result;
    host::note(std::move(call));
    return result;
}
