// Path resolution under the board's root.
#include "files_root.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

namespace host {

// Walks a board path one name at a time from a descriptor on the root, holding the directory
// reached so far and a queue of names still to visit. A link's text is split and put at the front
// of that queue, so it is walked from the directory holding the link, or from the root when
// absolute. The result is a held directory and a last name in it, which leaves the final open to
// the caller. host_fd owns each descriptor on the way, so an early return closes what was opened.
host_fd &host_fd::operator=(host_fd &&other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

host_fd::~host_fd()
{
    if (fd_ >= 0)
        ::close(fd_);
}

int host_fd::release()
{
    return std::exchange(fd_, -1);
}

namespace {

// Linux's own bound on the links of one lookup.
constexpr int max_links = 40;

// The components a walk has still to look up, the next one last, so that a link's text goes in
// front of the rest without moving it.
using components = std::vector<std::string>;

// The components of a path put in front of those still to come, "." and empty ones left out; a
// path that ends in "/" (or "/.") names a directory, which a last "." keeps.
void prepend_components(const std::string &path, components *todo)
{
    const bool names_dir = !path.empty() && (path.back() == '/' || path == "." ||
                                             (path.size() >= 2 && path.compare(path.size() - 2, 2, "/.") == 0));
    const size_t before = todo->size();
    size_t end = path.size();
    while (end > 0) {
        const size_t slash = path.rfind('/', end - 1);
        const size_t at = slash == std::string::npos ? 0 : slash + 1;
        if (end > at && !(end - at == 1 && path[at] == '.'))
            todo->emplace_back(path, at, end - at);
        if (slash == std::string::npos)
            break;
        end = slash;
    }
    if (names_dir && todo->size() > before)
        todo->insert(todo->begin() + static_cast<std::ptrdiff_t>(before), ".");
}

// The rule of fs.protected_symlinks for a link as the last component, with the link's and its
// directory's attributes: followed by the link's owner, or outside a sticky, world-writable
// directory, or where the directory's owner owns the link too.
bool may_follow_link(const struct stat &link, const struct stat &dir)
{
    if (link.st_uid == ::geteuid())
        return true;
    if ((dir.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH))
        return true;
    return dir.st_uid == link.st_uid;
}

host_fd open_path(int dir, const char *name)
{
    return host_fd(::openat(dir, name, O_PATH | O_CLOEXEC | O_NOFOLLOW));
}

// The directories a lookup went through, the root first: ".." goes back to the one before, so it
// leads where the path came from even while a directory on the way is moved elsewhere, and never
// above the root. ".." is never looked up on the host, whose answer would be the moved
// directory's new parent.
// Each directory's board path is kept beside it.
class walked_dirs {
public:
    explicit walked_dirs(host_fd root)
    {
        dirs_.reserve(4);
        paths_.reserve(4);
        dirs_.push_back(std::move(root));
        paths_.push_back("/");
    }
    int current() const { return dirs_.back().get(); }
    void enter(host_fd dir, const std::string &name)
    {
        paths_.push_back(board_path_of(paths_.back(), name));
        dirs_.push_back(std::move(dir));
    }
    void up()
    {
        if (dirs_.size() > 1) {
            dirs_.pop_back();
            paths_.pop_back();
        }
    }
    void back_to_root()
    {
        dirs_.resize(1);
        paths_.resize(1);
    }
    // The directory the lookup ends in, with the name found there.
    int end(const std::string &base, root_name *out)
    {
        out->dir = std::move(dirs_.back());
        out->dir_path = paths_.back();
        out->base = base;
        return 0;
    }

private:
    std::vector<host_fd> dirs_;
    std::vector<std::string> paths_;
};

// A lookup under way: the directories it went through, what is left to look up, and the links
// it followed.
struct root_walk {
    explicit root_walk(host_fd root) : walked(std::move(root)) { todo.reserve(8); }
    walked_dirs walked;
    components todo;
    int links = 0;
};

// What a name is refused for before any lookup: 0, or a negative errno.
int refused_name(const char *name)
{
    if (name == nullptr)
        return -EFAULT;
    if (name[0] != '/')
        return -EINVAL;
    if (std::strlen(name) >= PATH_MAX)
        return -ENAMETOOLONG;
    return 0;
}

// A link met at a component: its text put before what is left to look up, from the root when it
// is absolute. 0, or a negative errno: too many links, one the protected_symlinks rule refuses as
// the last component, an empty one.
int follow_link(root_walk &w, const host_fd &link, const struct stat &st, bool last)
{
    if (++w.links > max_links)
        return -ELOOP;
    struct stat dir_st {};
    if (last && (::fstat(w.walked.current(), &dir_st) != 0 || !may_follow_link(st, dir_st)))
        return -EACCES;
    std::string text(PATH_MAX, '\0');
    const ssize_t n = ::readlinkat(link.get(), "", text.data(), text.size());
    if (n < 0)
        return -errno;
    text.resize(static_cast<size_t>(n));
    if (text.empty())
        return -ENOENT;
    prepend_components(text, &w.todo);
    if (text[0] == '/')
        w.walked.back_to_root();
    return 0;
}

constexpr int walk_on = 1;

// The next component looked up: walk_on, or where the walk ends (0, out filled in) or why it
// fails (a negative errno).
int take_component(root_walk &w, bool follow_last, root_name *out)
{
    const std::string part = std::move(w.todo.back());
    w.todo.pop_back();
    const bool last = w.todo.empty();
    if (part == ".") // only ever last: the directory itself
        return w.walked.end(".", out);
    if (part == "..") {
        w.walked.up();
        return last ? w.walked.end(".", out) : walk_on;
    }
    if (last && !follow_last)
        return w.walked.end(part, out);
    host_fd found = open_path(w.walked.current(), part.c_str());
    if (found.get() < 0)
        return errno == ENOENT && last ? w.walked.end(part, out) : -errno;
    struct stat st {};
    if (::fstat(found.get(), &st) != 0)
        return -errno;
    if (S_ISLNK(st.st_mode)) {
        if (const int rc = follow_link(w, found, st, last); rc != 0)
            return rc;
        return w.todo.empty() ? w.walked.end(".", out) : walk_on; // empty after a link to "/"
    }
    if (last)
        return w.walked.end(part, out);
    if (!S_ISDIR(st.st_mode))
        return -ENOTDIR;
    w.walked.enter(std::move(found), part);
    return walk_on;
}

// A lookup of a name already checked, from the root it is given.
int walk(host_fd root, const char *name, bool follow_last, root_name *out)
{
    root_walk w(std::move(root));
    prepend_components(name, &w.todo);
    while (!w.todo.empty()) {
        if (const int rc = take_component(w, follow_last, out); rc != walk_on)
            return rc;
    }
    return w.walked.end(".", out);
}

} // namespace

std::string board_path_of(const std::string &dir_path, const std::string &base)
{
    if (base == "." || base.empty())
        return dir_path;
    return dir_path == "/" ? "/" + base : dir_path + "/" + base;
}

int root_resolve(const std::string &root, const char *name, bool follow_last, root_name *out)
{
    if (const int refused = refused_name(name); refused != 0)
        return refused;
    if (root.empty())
        return -ENOENT;
    host_fd root_fd(::open(root.c_str(), O_PATH | O_CLOEXEC | O_DIRECTORY));
    if (root_fd.get() < 0)
        return -errno;
    return walk(std::move(root_fd), name, follow_last, out);
}

int root_resolve(host_fd root, const char *name, bool follow_last, root_name *out)
{
    if (const int refused = refused_name(name); refused != 0)
        return refused;
    return walk(std::move(root), name, follow_last, out);
}

} // namespace host
