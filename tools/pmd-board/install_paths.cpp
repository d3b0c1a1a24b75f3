#include "install_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace pmd_board {
namespace {

// Empty when /proc is not there to ask.
std::string executable_dir()
{
    char path[PATH_MAX];
    const ssize_t len = readlink("/proc/self/exe", path, sizeof path);
    if (len <= 0 || len == static_cast<ssize_t>(sizeof path))
        return {};
    const std::string exe(path, static_cast<size_t>(len));
    return exe.substr(0, exe.rfind('/'));
}

// Compared by inode, since either path may go through symbolic links.
bool same_directory(const std::string &a, const std::string &b)
{
    struct stat sa {};
    struct stat sb {};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

} // namespace

std::string driver_module_path()
{
    const std::string dir = executable_dir();
    if (dir.empty() || same_directory(dir, PMD_BUILD_TREE_BOARD_DIR))
        return PMD_BUILD_TREE_MODULE;
    return dir + "/" + PMD_INSTALLED_MODULE;
}

} // namespace pmd_board
