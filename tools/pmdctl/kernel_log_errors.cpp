/*
 * Gathers the kernel log records written while a command ran and turns them into a reason for its
 * failure. mark() moves a descriptor on /dev/kmsg to the end of the log, and since_mark() drains
 * what came later, strips each record with kmsg_message() and passes the texts to
 * tools::driver_reason(). The read position is the mark itself, so mark() has to run before the
 * command and since_mark() after it.
 */
#include "kernel_log_errors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tools/command_layer/driver_errors.h"

namespace pmdctl {

kernel_log_errors::~kernel_log_errors()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void kernel_log_errors::mark()
{
    // The open is tried once per object; its errno is kept because later calls may overwrite errno
    // before where_to_look() reports it.
    if (!tried_) {
        tried_ = true;
        fd_ = ::open("/dev/kmsg", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        open_errno_ = fd_ < 0 ? errno : 0;
    }
    if (fd_ >= 0)
        ::lseek(fd_, 0, SEEK_END);
}

std::string kernel_log_errors::since_mark(bool debug_lines_may_say)
{
    std::vector<std::string> lines;
    if (fd_ < 0)
        return {};
    char record[8192];
    for (;;) {
        const ssize_t got = ::read(fd_, record, sizeof record);
        if (got < 0 && (errno == EINTR || errno == EPIPE))
            continue; // EPIPE: records overwritten before they were read; read on from the next
        // Each read gives one record, and with O_NONBLOCK the read past the last one fails with
        // EAGAIN, which ends the loop instead of waiting.
        if (got <= 0)
            break;
        lines.push_back(kmsg_message(std::string(record, static_cast<size_t>(got))));
    }
    return tools::driver_reason(lines, debug_lines_may_say);
}

std::string kernel_log_errors::where_to_look() const
{
    if (fd_ < 0)
        return std::string("the kernel log cannot be read here (/dev/kmsg: ") + std::strerror(open_errno_) +
               "); dmesg, as root, shows the driver's lines";
    // The virtual board in a kernel keeps its log level here; a real board's log facility has
    // its own way.
    const char *level = "/sys/kernel/debug/pmd_log/level";
    return std::string("the driver wrote no line of why: it writes that at its debug level, off here (") +
           (::access(level, F_OK) == 0 ? "echo 3 >" + std::string(level) + " turns it on"
                                       : "the board's log facility turns on log id 37 at level 3") +
           "; then dmesg shows why)";
}

std::string kmsg_message(const std::string &record)
{
    const size_t start = record.find(';');
    if (start == std::string::npos)
        return {};
    const size_t end = record.find('\n', start);
    const std::string text = record.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        // The four characters \x09 become one tab byte; if strtol does not take both digits, the
        // backslash is copied as it stands.
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            char hex[3] = {text[i + 2], text[i + 3], 0};
            char *stop = nullptr;
            const long byte = std::strtol(hex, &stop, 16);
            if (stop == hex + 2) {
                out += static_cast<char>(byte);
                i += 3;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

} // namespace pmdctl
