// Files from kernel context, on the host's files under the board's root: the operations, the files
// and paths they hand out, the root. Paths are resolved by files_root.cpp and every call is
// recorded, and may be failed, by file_record.cpp.
//
// Each operation makes one system call on what the path found, so what the driver sees (a short
// read, an error) is what the host's file gave it. A file the driver gets is a record of its own whose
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
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "file_record.h"
#include "files_root.h"
#include "host/context.h"
#include "host/files.h"

namespace {

constexpr int host_o_rdonly = O_RDONLY;
constexpr int host_o_wronly = O_WRONLY;
constexpr int host_o_rdwr = O_RDWR;
constexpr int host_o_creat = O_CREAT;
constexpr int host_o_excl = O_EXCL;
constexpr int host_o_trunc = O_TRUNC;
constexpr int host_o_directory = O_DIRECTORY;
constexpr int host_o_nofollow = O_NOFOLLOW;
constexpr int host_o_nonblock = O_NONBLOCK;
constexpr int host_o_path = O_PATH;
constexpr int host_o_cloexec = O_CLOEXEC;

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

#include "driver/platform/kernel_errno.h"
#include "driver/platform/kernel_fs.h"

namespace host {
namespace {

// The kernel never moves more than this in one read or write, so that the count fits its result.
constexpr size_t max_rw_count = INT_MAX & ~static_cast<size_t>(4095);

struct open_kfile {
    int fd;
    std::string name;
    uint64_t serial;
};

// A found path: the O_PATH descriptor of what was found and the name it was found by; and, for a
// lookup's, the directory it lies in (its descriptor, -1 where there is none, and board path)
// and its name there, which kern_path_parent gives.
struct held_path {
    int fd;
    std::string name;
    int dir_fd = -1;
    std::string dir_path;
    std::string base;
};

struct kfiles {
    std::mutex mutex;
    std::string root;
    // The root directory, held from the reset on as a process holds its root, so that a lookup
    // does not walk the host's path to it again; -1 where there was none to hold then, when each
    // lookup opens the root by its path.
    host_fd root_dir;
    uint64_t serial = 0; // opens and lookups that succeeded, ever: a file's or path's number
    std::set<struct file *> files;
    std::map<uint64_t, held_path> paths; // by serial, which the driver's struct path carries
};

kfiles &state()
{
    static kfiles s;
    return s;
}

[[noreturn]] void bug(const char *operation, const char *what)
{
    std::fprintf(stderr, "BUG: %s on %s\n", operation, what);
    std::abort();
}

int kernel_errno(int host_errno)
{
    // errno-base values (up to ERANGE) are the same on every Linux architecture, host and target
    // alike. Beyond them the driver's errno header has ELOOP, numbered as this architecture's
    // (the host and the driver are built for the same one); for the others the driver gets the
    // nearest of its own.
    if (host_errno >= 1 && host_errno <= ERANGE)
        return host_errno;
    switch (host_errno) {
    case ELOOP:
        return ELOOP;
    case ENOTEMPTY:
        return EEXIST; // rename's other answer for a directory that is not empty
    case EDQUOT:
        return ENOSPC;
    case ENAMETOOLONG:
        return EINVAL; // a name the host cannot resolve as given
    default:
        return EIO;
    }
}

// Where a board path leads under the root, or a negative kernel errno.
int resolve(const char *name, bool follow_last, root_name *out)
{
    std::string by_path;
    host_fd held;
    bool is_held = false;
    {
        auto &s = state();
        std::lock_guard lock(s.mutex);
        is_held = s.root_dir.get() >= 0;
        if (is_held)
            held = host_fd(::fcntl(s.root_dir.get(), F_DUPFD_CLOEXEC, 0));
        else
            by_path = s.root;
    }
    int rc;
    if (!is_held)
        rc = root_resolve(by_path, name, follow_last, out);
    else if (held.get() < 0)
        rc = -errno;
    else
        rc = root_resolve(std::move(held), name, follow_last, out);
    return rc == 0 ? 0 : -kernel_errno(-rc);
}

// The host's flags for the target's, or -1 for flags the target does not have.
int host_open_flags(int flags)
{
    constexpr int known = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_DIRECTORY | O_EXCL | O_NOFOLLOW | O_NONBLOCK;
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
    const std::pair<int, int> others[] = {{O_CREAT, host_o_creat},         {O_TRUNC, host_o_trunc},
                                          {O_DIRECTORY, host_o_directory}, {O_EXCL, host_o_excl},
                                          {O_NOFOLLOW, host_o_nofollow},   {O_NONBLOCK, host_o_nonblock}};
    for (const auto &[target, ours] : others)
        if (flags & target)
            host_flags |= ours;
    return host_flags;
}

// The open of what a path found: a descriptor, or a negative kernel errno. A link as the last
// component was followed already, unless the flags say not to (O_NOFOLLOW; O_CREAT with O_EXCL,
// which makes the file at the name or fails), so the name itself is opened as it is.
int open_host(const root_name &found, int flags, umode_t mode)
{
    flags |= host_o_cloexec | host_o_nofollow;
    const mode_t exact = mode & 07777;
    if (flags & host_o_creat) {
        // A file made here gets exactly the mode asked for: the host's umask would take bits off.
        const int fd = ::openat(found.dir.get(), found.base.c_str(), flags | host_o_excl, exact);
        if (fd >= 0) {
            if (fchmod(fd, exact) != 0) {
                const int error = errno;
                ::close(fd);
                return -kernel_errno(error);
            }
            return fd;
        }
        if (errno != EEXIST || (flags & host_o_excl))
            return -kernel_errno(errno);
        // There already: opened as it is, its mode kept.
        flags &= ~host_o_creat;
    }
    const int fd = ::openat(found.dir.get(), found.base.c_str(), flags);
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

} // namespace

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
    size_t paths = 0;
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
            if (it->second.dir_fd >= 0)
                fds.push_back(it->second.dir_fd);
            it = s.paths.erase(it);
            paths++;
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
    return {files.size(), paths};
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
    record_reset();
    host_fd dir(absolute.empty() ? -1 : ::open(absolute.c_str(), host_o_path | host_o_cloexec | host_o_directory));
    auto &s = state();
    std::lock_guard lock(s.mutex);
    s.root = absolute;
    s.root_dir = std::move(dir);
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
    call.host_flags = host::host_open_flags(flags);
    int result = call.host_flags < 0 ? -EINVAL : 0;
    host::root_name found;
    if (result == 0) {
        const bool follow = !(flags & O_NOFOLLOW) && !((flags & O_CREAT) && (flags & O_EXCL));
        result = host::resolve(filename, follow, &found);
    }
    if (result == 0 && p.error != 0)
        result = -p.error;
    int fd = -1;
    if (result == 0) {
        fd = host::open_host(found, call.host_flags, mode);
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

namespace host {
namespace {

// One call on an open file that moves no bytes: `work` makes the system call on the descriptor
// and returns 0 or -1 with errno set.
template <typename Work>
int on_file(file_op op, struct file *file, const char *operation, file_call &call, Work work)
{
    might_sleep(operation);
    const file_ref f = file_of(file, operation);
    call.op = op;
    call.path = f.name;
    const plan p = begin(op);
    int result = -p.error;
    if (p.error == 0 && work(f.fd) != 0)
        result = -kernel_errno(errno);
    call.result = result;
    note(call);
    return result;
}

// Makes `found` a path the driver holds, numbered in *path.
void hold(struct path *path, held_path found)
{
    auto &s = state();
    std::lock_guard lock(s.mutex);
    const uint64_t serial = ++s.serial;
    s.paths.emplace(serial, std::move(found));
    path->impl = {};
    path->impl.align = static_cast<long long>(serial);
}

void fill(struct kstat *attributes, const struct stat &st, file_call &call)
{
    attributes->size = static_cast<loff_t>(st.st_size);
    attributes->mode = static_cast<umode_t>(st.st_mode);
    attributes->uid = st.st_uid;
    attributes->gid = st.st_gid;
    call.size = attributes->size;
    call.mode = attributes->mode;
}

} // namespace
} // namespace host

extern "C" int vfs_fsync(struct file *file, int datasync)
{
    file_call call{};
    call.flags = static_cast<unsigned>(datasync);
    return host::on_file(file_op::fsync, file, "vfs_fsync", call,
                         [&](int fd) { return datasync ? ::fdatasync(fd) : ::fsync(fd); });
}

extern "C" int vfs_fstat(struct file *file, struct kstat *attributes)
{
    if (attributes == nullptr)
        host::bug("vfs_fstat", "no kstat to fill");
    file_call call{};
    return host::on_file(file_op::fstat, file, "vfs_fstat", call, [&](int fd) {
        struct stat st {};
        if (::fstat(fd, &st) != 0)
            return -1;
        host::fill(attributes, st, call);
        return 0;
    });
}

extern "C" int vfs_fchmod(struct file *file, umode_t mode)
{
    file_call call{};
    call.mode = mode;
    return host::on_file(file_op::chmod, file, "vfs_fchmod", call,
                         [&](int fd) { return ::fchmod(fd, mode & 07777); });
}

extern "C" int vfs_fchown(struct file *file, uint32_t uid, uint32_t gid)
{
    file_call call{};
    call.uid = uid;
    call.gid = gid;
    return host::on_file(file_op::chown, file, "vfs_fchown", call,
                         [&](int fd) { return ::fchown(fd, static_cast<uid_t>(uid), static_cast<gid_t>(gid)); });
}

extern "C" int kern_path(const char *name, unsigned int flags, struct path *path)
{
    host::might_sleep("kern_path");
    if (path == nullptr)
        host::bug("kern_path", "no path to fill");
    file_call call = host::call_of(file_op::lookup, name);
    call.flags = flags;
    const host::plan p = host::begin(file_op::lookup);
    int result = (flags & ~static_cast<unsigned>(LOOKUP_FOLLOW)) != 0 ? -EINVAL : 0;
    host::root_name found;
    if (result == 0)
        result = host::resolve(name, (flags & LOOKUP_FOLLOW) != 0, &found);
    if (result == 0 && p.error != 0)
        result = -p.error;
    if (result == 0) {
        const int fd = ::openat(found.dir.get(), found.base.c_str(), host_o_path | host_o_cloexec | host_o_nofollow);
        if (fd < 0)
            result = -host::kernel_errno(errno);
        else
            host::hold(path, {fd, call.path, found.dir.release(), found.dir_path, found.base});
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
        if (::fstat(found.fd, &st) != 0)
            result = -host::kernel_errno(errno);
        else
            host::fill(attributes, st, call);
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
    if (found.dir_fd >= 0)
        ::close(found.dir_fd);
    host::note(host::call_of(file_op::put, found.name.c_str()));
}

extern "C" int kern_path_parent(struct path *path, struct path *parent, char *name, int size)
{
    host::might_sleep("kern_path_parent");
    const host::held_path found = host::path_of(path, "kern_path_parent");
    if (parent == nullptr || name == nullptr || size <= 0)
        host::bug("kern_path_parent", "nothing to fill");
    file_call call = host::call_of(file_op::parent, found.name.c_str());
    const host::plan p = host::begin(file_op::parent);
    int result = -p.error;
    if (p.error == 0) {
        if (found.dir_fd < 0 || found.base == ".") {
            result = -EBUSY; // no entry of a directory's to replace: a root, or a path not looked up
        } else if (found.base.size() + 1 > static_cast<size_t>(size)) {
            result = -host::kernel_errno(ENAMETOOLONG);
        } else {
            const int fd = ::fcntl(found.dir_fd, F_DUPFD_CLOEXEC, 0);
            if (fd < 0) {
                result = -host::kernel_errno(errno);
            } else {
                std::memcpy(name, found.base.c_str(), found.base.size() + 1);
                host::hold(parent, {fd, found.dir_path, -1, {}, {}}); // a directory with no parent of its own here
                call.new_path = found.dir_path + " " + found.base;
            }
        }
    }
    call.result = result;
    host::note(std::move(call));
    return result;
}

namespace host {
namespace {

// A call on a name in a directory found before: `work` makes the system call on the
// directory's descriptor and the name, and returns its result, negative with errno set. The
// call is recorded by the name's board path.
template <typename Work>
long at_name(file_op op, struct path *dir, const char *name, const char *operation, file_call &call, Work work)
{
    might_sleep(operation);
    const held_path found = path_of(dir, operation);
    if (name == nullptr)
        bug(operation, "a null name");
    call.op = op;
    call.path = board_path_of(found.name, name);
    const plan p = begin(op);
    long result = -p.error;
    if (p.error == 0 && std::strchr(name, '/') != nullptr) {
        result = -EINVAL; // one component, never a path
    } else if (p.error == 0) {
        result = work(found.fd);
        if (result < 0)
            result = -kernel_errno(errno);
    }
    call.result = result;
    note(call);
    return result;
}

} // namespace
} // namespace host

extern "C" struct file *file_open_root(struct path *dir, const char *name, int flags, umode_t mode)
{
    file_call call{};
    call.flags = static_cast<unsigned>(flags);
    call.mode = mode;
    call.host_flags = host::host_open_flags(flags);
    int fd = -1;
    const long result = host::at_name(file_op::open, dir, name, "file_open_root", call, [&](int dir_fd) -> long {
        if (call.host_flags < 0) {
            errno = EINVAL;
            return -1;
        }
        host::root_name at;
        at.dir = host::host_fd(::fcntl(dir_fd, F_DUPFD_CLOEXEC, 0));
        if (at.dir.get() < 0)
            return -1;
        at.base = name;
        fd = host::open_host(at, call.host_flags, mode);
        if (fd < 0) {
            errno = -fd; // a kernel errno already, which kernel_errno keeps
            return -1;
        }
        return 0;
    });
    if (result != 0)
        return host::error_pointer(result);
    auto *opened = new ::file{};
    auto &s = host::state();
    std::lock_guard lock(s.mutex);
    opened->private_data = new host::open_kfile{fd, call.path, ++s.serial};
    s.files.insert(opened);
    return opened;
}

extern "C" int kern_unlinkat(struct path *dir, const char *name)
{
    file_call call{};
    return static_cast<int>(host::at_name(file_op::unlink, dir, name, "kern_unlinkat", call,
                                          [&](int dir_fd) -> long { return ::unlinkat(dir_fd, name, 0); }));
}

extern "C" int kern_renameat(struct path *dir, const char *oldname, const char *newname)
{
    file_call call{};
    if (newname == nullptr)
        host::bug("kern_renameat", "a null name");
    const host::held_path found = host::path_of(dir, "kern_renameat");
    call.new_path = host::board_path_of(found.name, newname);
    return static_cast<int>(host::at_name(file_op::rename, dir, oldname, "kern_renameat", call, [&](int dir_fd) -> long {
        if (std::strchr(newname, '/') != nullptr) {
            errno = EINVAL;
            return -1;
        }
        return ::renameat(dir_fd, oldname, dir_fd, newname);
    }));
}
