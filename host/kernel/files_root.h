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

// Where a path leads: the directory its last component lies in, held, and that component's name
// there, which need not exist ("." when the path names a directory itself: "/", "/data/.").
struct root_name {
    host_fd dir;
    std::string base;
};

// Resolves the board path `name` under the host directory `root`. Links in the directories on
// the way are always followed; a link as the last component only with follow_last (at most 40
// links in all, as on Linux). 0, or a negative host errno: -EINVAL for a name that is not
// absolute, -EFAULT for none, -ENOENT when there is no root, and the host's own answers of the
// lookups on the way (-ENOENT, -ENOTDIR, -ELOOP, -EACCES, ...).
int root_resolve(const std::string &root, const char *name, bool follow_last, root_name *out);

} // namespace host
