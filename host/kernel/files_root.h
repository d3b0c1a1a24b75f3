// Board paths under the board's root, resolved as a container resolves them: every component is
// looked up on the host's directories one at a time, a link is followed by its text (an absolute
// one from the root), and ".." goes back to the directory the lookup came from, stopping at the
// root. Nothing a path or a link says leads outside, even while directories on the way are moved.
#pragma once

#include <string>

namespace host {

// A descriptor of the host's, closed with its holder.
class host_fd {
public:
    host_fd() = default;
    explicit host_fd(int fd) : fd_(fd) {}
    host_fd(host_fd &&other) noexcept : fd_(other.release()) {}
    host_fd &operator=(host_fd &&other) noexcept;
    host_fd(const host_fd &) = delete;
    host_fd &operator=(const host_fd &) = delete;
    ~host_fd();
    int get() const { return fd_; }
    int release();

private:
    int fd_ = -1;
};

// Where a path leads: the directory its last component lies in, held, that directory's board
// path as the walk reached it (no link or ".." in it: "/", "/data/flash"), and the component's
// name there, which need not exist ("." when the path names a directory itself: "/", "/data/.").
struct root_name {
    host_fd dir;
    std::string dir_path;
    std::string base;
};

// The board path of a name in a directory of this walk: "/data" and "pmd_reg" give
// "/data/pmd_reg", "/" and "x" give "/x", a name "." the directory itself.
std::string board_path_of(const std::string &dir_path, const std::string &base);

// Resolves the board path `name` under the host directory `root`, with Linux's rules for a walk:
// links in the directories on the way are always followed, a link as the last component only
// with follow_last; at most 40 links in all; a name of PATH_MAX bytes or more is refused; and a
// link followed as the last component (of the name or of a link's text) must pass the kernel's
// fs.protected_symlinks rule, as the board's kernel has it on: in a sticky, world-writable
// directory, a link is followed only by its owner, or where the directory's owner owns it too.
// The follower is this process (its effective user). 0, or a negative host errno: -EINVAL for a
// name that is not absolute, -EFAULT for none, -ENOENT when there is no root, -ENAMETOOLONG,
// -ELOOP, -EACCES for a link the rule refuses, and the host's own answers of the lookups on the
// way (-ENOENT, -ENOTDIR, -EACCES, ...).
int root_resolve(const std::string &root, const char *name, bool follow_last, root_name *out);
// The same from a root already open (an O_PATH descriptor of the root directory, which the walk
// takes and closes), as a process resolves from the root it holds.
int root_resolve(host_fd root, const char *name, bool follow_last, root_name *out);

} // namespace host
