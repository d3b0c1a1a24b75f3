// What the driver wrote to the kernel log of why a command failed, read from /dev/kmsg: a mark at
// its end before the command, the records after it once the command is done: the error lines, or
// where there are none, the debug lines where the driver's log level lets them through. Where
// the log cannot be read (no /dev/kmsg, no permission), or holds nothing of it, a failed command
// says where to look.
#pragma once

#include <string>

namespace pmdctl {

class kernel_log_errors {
public:
    kernel_log_errors() = default;
    ~kernel_log_errors();
    kernel_log_errors(const kernel_log_errors &) = delete;
    kernel_log_errors &operator=(const kernel_log_errors &) = delete;

    void mark();
    // "function: message; ..." of the driver's lines since the mark (driver_errors.h).
    std::string since_mark(bool debug_lines_may_say);
    // Where to look when the lines since the mark said nothing.
    std::string where_to_look() const;

private:
    int fd_ = -1;
    int open_errno_ = 0;
    bool tried_ = false;
};

// A /dev/kmsg record's message: the text between the header's ';' and the end of its first
// line, with the \xNN escapes of unprintable bytes undone.
std::string kmsg_message(const std::string &record);

} // namespace pmdctl
