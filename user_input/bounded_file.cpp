/*
 * Reads a host file whole into memory under a size limit, or returns the reason for refusing it.
 * The file is opened without waiting and then judged through its descriptor with fstat, so the
 * file examined is the one that is read, even if the path is replaced in between. file_kind_text()
 * words the refusals by file type for both functions that open a path.
 */
#include "user_input/bounded_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace user_input {

const char *file_kind_text(unsigned mode)
{
    // The mask drops the permission bits: mode 0100644 leaves 0100000, a regular file.
    switch (mode & S_IFMT) {
    case S_IFDIR:
        return "Is a directory";
    case S_IFIFO:
        return "Is a FIFO";
    case S_IFSOCK:
        return "Is a socket";
    case S_IFCHR:
        return "Is a character device";
    case S_IFBLK:
        return "Is a block device";
    case S_IFREG:
        return "Is a regular file";
    case S_IFLNK:
        return "Is a symbolic link";
    default:
        return "Is not a regular file";
    }
}

namespace {

std::string too_large(size_t max_bytes)
{
    return "Is larger than " + std::to_string(max_bytes) + " bytes";
}

} // namespace

std::string special_file_refusal(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat st {};
    std::string error;
    // A failed fstat gives an empty answer too, just as a failed open does.
    if (::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode))
        error = file_kind_text(st.st_mode);
    ::close(fd);
    return error;
}

std::string read_bounded_file(const std::string &path, size_t max_bytes, std::string *out, bool devices_too)
{
    out->clear();
    // Without O_NONBLOCK a FIFO's open waits for a writer that may never come.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::strerror(errno);
    struct stat st {};
    std::string error;
    if (::fstat(fd, &st) != 0)
        error = std::strerror(errno);
    else if (!S_ISREG(st.st_mode) && !(devices_too && S_ISCHR(st.st_mode)))
        error = file_kind_text(st.st_mode);
    else if (S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > max_bytes)
        error = too_large(max_bytes); // told at once, with nothing read
    char chunk[65536];
    while (error.empty()) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            error = std::strerror(errno);
        if (got <= 0)
            break;
        // Counted again while reading, since a file can grow after fstat and a character device
        // was not measured there. Exactly max_bytes is accepted: with a limit of 10 and 8 bytes
        // held, 2 more fit and 3 are refused.
        if (out->size() + static_cast<size_t>(got) > max_bytes)
            error = too_large(max_bytes);
        else
            out->append(chunk, static_cast<size_t>(got));
    }
    ::close(fd);
    // Drops what was read before the failure, so the caller gets the whole file or nothing.
    if (!error.empty())
        out->clear();
    return error;
}

} // namespace user_input
